#pragma once

// A dispatch table that describes itself: each case lists the keys it handles, a
// documentation text and an action; the same table selects the action for a key and prints a
// two-column help text. Keys are compared with `==`. A key listed by two cases is an error
// only when it is matched.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth_extended::Documented_match_statement {

template <typename K, typename A>
struct case_ {
    std::vector<K> patterns;
    std::string doc;
    A action;
};

// A key that no ordinary case lists: a documented case whose action gets the key (its
// `patterns` are not used), or a fallback left out of the help.
template <typename K, typename R>
struct Catchall {
    case_<K, std::function<R(const K&)>> c;
};
template <typename R>
struct Undocumented {
    std::function<R()> f;
};

template <typename K, typename R>
struct t {
    std::vector<case_<K, std::function<R()>>> specific_cases;
    std::variant<Catchall<K, R>, Undocumented<R>> catch_all;
};

// The action of the one case listing `key`, else the catch-all; Failure "pattern appears twice
// in documented_match (DOC1,DOC2)" with the docs of the first two cases listing it.
template <typename K, typename R>
R match_(const t<K, R>& table, const K& key);

// The heading, an empty line, then the rows "Key", "---", each case's keys joined with ", "
// (one row per line of its doc), and "any other key" for a documented catch-all; the key
// column is as wide as its longest text, followed by 5 blanks.
template <typename K, typename R, typename P>
std::vector<std::string> documentation(const t<K, R>& table, P key_to_string,
                                       const std::string& heading);

template <typename K, typename R>
t<K, R> prepend(std::vector<case_<K, std::function<R()>>> cases, const t<K, R>& table);

template <typename K, typename R, typename F>
auto map(const t<K, R>& table, F f) -> t<K, std::invoke_result_t<F, R>>;

template <typename K, typename R, typename F>
auto map_cases(const std::vector<case_<K, std::function<R()>>>& cases, F f)
    -> std::vector<case_<K, std::function<std::invoke_result_t<F, R>()>>>;

template <typename K, typename A, typename FK, typename FA>
auto map_case(const case_<K, A>& c, FK key_f, FA action_f)
    -> case_<std::invoke_result_t<FK, K>, std::invoke_result_t<FA, A>>;

// A table over keys K2: ordinary keys mapped forward; a documented catch-all gets its key
// mapped back.
template <typename K2, typename K, typename R, typename Fwd, typename Back>
t<K2, R> map_pattern(const t<K, R>& table, Fwd forward, Back backward);

// ---- implementation ----

template <typename K, typename R>
R match_(const t<K, R>& table, const K& key) {
    const case_<K, std::function<R()>>* found = nullptr;
    for (const auto& c : table.specific_cases) {
        if (std::find(c.patterns.begin(), c.patterns.end(), key) == c.patterns.end()) {
            continue;
        }
        if (found != nullptr) {
            plinth::Plinth_printf::failwithf("pattern appears twice in documented_match (%s,%s)",
                                             found->doc, c.doc);
        }
        found = &c;
    }
    if (found != nullptr) {
        return found->action();
    }
    if (const auto* c = std::get_if<Catchall<K, R>>(&table.catch_all)) {
        return c->c.action(key);
    }
    return std::get<Undocumented<R>>(table.catch_all).f();
}

namespace detail {
std::vector<std::string>
documentation_lines(const std::vector<std::pair<std::string, std::string>>& cases,
                    const std::string& heading);
}  // namespace detail

template <typename K, typename R, typename P>
std::vector<std::string> documentation(const t<K, R>& table, P key_to_string,
                                       const std::string& heading) {
    std::vector<std::pair<std::string, std::string>> cases;
    for (const auto& c : table.specific_cases) {
        std::string keys;
        for (const K& k : c.patterns) {
            keys += (keys.empty() ? "" : ", ") + std::string(key_to_string(k));
        }
        cases.emplace_back(std::move(keys), c.doc);
    }
    if (const auto* c = std::get_if<Catchall<K, R>>(&table.catch_all)) {
        cases.emplace_back("any other key", c->c.doc);
    }
    return detail::documentation_lines(cases, heading);
}

template <typename K, typename R>
t<K, R> prepend(std::vector<case_<K, std::function<R()>>> cases, const t<K, R>& table) {
    cases.insert(cases.end(), table.specific_cases.begin(), table.specific_cases.end());
    return {std::move(cases), table.catch_all};
}

template <typename K, typename R, typename F>
auto map_cases(const std::vector<case_<K, std::function<R()>>>& cases, F f)
    -> std::vector<case_<K, std::function<std::invoke_result_t<F, R>()>>> {
    using R2 = std::invoke_result_t<F, R>;
    std::vector<case_<K, std::function<R2()>>> out;
    out.reserve(cases.size());
    for (const auto& c : cases) {
        out.push_back({c.patterns, c.doc, [f, a = c.action] { return f(a()); }});
    }
    return out;
}

template <typename K, typename R, typename F>
auto map(const t<K, R>& table, F f) -> t<K, std::invoke_result_t<F, R>> {
    using R2 = std::invoke_result_t<F, R>;
    std::variant<Catchall<K, R2>, Undocumented<R2>> catch_all;
    if (const auto* c = std::get_if<Catchall<K, R>>(&table.catch_all)) {
        catch_all = Catchall<K, R2>{
            {c->c.patterns, c->c.doc, [f, a = c->c.action](const K& k) { return f(a(k)); }}};
    } else {
        catch_all = Undocumented<R2>{
            [f, g = std::get<Undocumented<R>>(table.catch_all).f] { return f(g()); }};
    }
    return {map_cases(table.specific_cases, f), std::move(catch_all)};
}

template <typename K, typename A, typename FK, typename FA>
auto map_case(const case_<K, A>& c, FK key_f, FA action_f)
    -> case_<std::invoke_result_t<FK, K>, std::invoke_result_t<FA, A>> {
    std::vector<std::invoke_result_t<FK, K>> patterns;
    patterns.reserve(c.patterns.size());
    for (const K& k : c.patterns) {
        patterns.push_back(key_f(k));
    }
    return {std::move(patterns), c.doc, action_f(c.action)};
}

template <typename K2, typename K, typename R, typename Fwd, typename Back>
t<K2, R> map_pattern(const t<K, R>& table, Fwd forward, Back backward) {
    std::vector<case_<K2, std::function<R()>>> cases;
    cases.reserve(table.specific_cases.size());
    for (const auto& c : table.specific_cases) {
        cases.push_back(map_case(c, forward, [](const std::function<R()>& a) { return a; }));
    }
    std::variant<Catchall<K2, R>, Undocumented<R>> catch_all;
    if (const auto* c = std::get_if<Catchall<K, R>>(&table.catch_all)) {
        catch_all = Catchall<K2, R>{
            map_case(c->c, forward, [backward](const std::function<R(const K&)>& a) {
                return std::function<R(const K2&)>(
                    [backward, a](const K2& k) { return a(backward(k)); });
            })};
    } else {
        catch_all = std::get<Undocumented<R>>(table.catch_all);
    }
    return {std::move(cases), std::move(catch_all)};
}

}  // namespace plinth_extended::Documented_match_statement
