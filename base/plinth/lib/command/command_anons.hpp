#pragma once

// Anonymous (positional) arguments: their grammar, which gives the usage text and forbids
// grammars that would need backtracking, and the incremental parser that consumes them one
// word at a time.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/command/command_arg_type.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth::Command::Anons {

namespace Grammar {
enum class kind { One, Fixed, Variable };
struct usage_kind {
    std::string usage;
    Grammar::kind kind;
};
// None when there are no anonymous arguments.
using t = std::optional<usage_kind>;

t one(const std::string& name);
// Failure when `a` takes a variable number of words and `b` some.
t concat2(const t& a, const t& b);
t concat(const std::vector<t>& gs);
// "[U ...]", or "[(U) ...]" for a fixed group; a failure for a variable one.
t many(const t& g);
t maybe(const t& g);
t ad_hoc(const std::string& usage);
// "" when absent.
std::string usage(const t& g);
}  // namespace Grammar

namespace Parser {
using update = std::function<Env::t(const Env::t&)>;
template <typename T>
struct t;
template <typename T>
struct Done {
    T value;
};
// `more` is true when a word is available.
template <typename T>
struct Test {
    std::function<t<T>(bool more)> f;
};
template <typename T>
struct Take {
    std::string name;
    std::function<std::pair<update, t<T>>(const std::string&)> take;
    std::optional<completion> complete;
};
template <typename T>
struct t {
    std::variant<Done<T>, Test<T>, Take<T>> v;
};

template <typename T>
t<T> return_(T v) {
    return {Done<T>{std::move(v)}};
}
// `p`, then the parser that `k` makes of its value.
template <typename T, typename K>
auto bind(t<T> p, K k) -> std::invoke_result_t<K, T>;
// Exactly one word converted by `a`; "missing anonymous argument: NAME" at the end.
template <typename T>
t<T> one(const std::string& name, const Arg_type::t<T>& a);
template <typename T>
t<T> one_more(const std::string& name, const Arg_type::t<T>& a);
template <typename T>
t<std::optional<T>> maybe(const t<T>& p);
template <typename T>
t<std::vector<T>> sequence(const t<T>& p);
// The value at the end of the command line; "missing anonymous argument: NAME" when a word
// is still wanted.
template <typename T>
T final_value(const t<T>& p);
// "too many anonymous arguments" when nothing more is wanted.
template <typename T>
std::pair<update, t<T>> consume(const t<T>& p, const std::string& word);
// The completion of the next anonymous argument: none when nothing more is wanted, absent
// when its type has none.
template <typename T>
std::optional<std::optional<completion>> complete(const t<T>& p);
}  // namespace Parser

template <typename T>
struct t {
    Parser::t<T> parser;
    Grammar::t usage;
};

// One word named `name` converted by `a` (the "%:" builder).
template <typename T>
t<T> named(const std::string& name, const Arg_type::t<T>& a) {
    return {Parser::one(name, a), Grammar::one(name)};
}
template <typename T>
t<std::optional<T>> maybe(const t<T>& a) {
    return {Parser::maybe(a.parser), Grammar::maybe(a.usage)};
}
template <typename T>
t<T> maybe_with_default(T default_, const t<T>& a) {
    return {Parser::bind(Parser::maybe(a.parser),
                         [default_](std::optional<T> v) {
                             return Parser::return_(v ? *std::move(v) : default_);
                         }),
            Grammar::maybe(a.usage)};
}
template <typename T>
t<std::vector<T>> sequence(const t<T>& a) {
    return {Parser::sequence(a.parser), Grammar::many(a.usage)};
}
template <typename A, typename B>
t<std::pair<A, B>> t2(const t<A>& a, const t<B>& b);
template <typename A, typename B, typename C>
t<std::tuple<A, B, C>> t3(const t<A>& a, const t<B>& b, const t<C>& c);
template <typename A, typename B, typename C, typename D>
t<std::tuple<A, B, C, D>> t4(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d);

// ---- implementation ----

namespace Parser {

template <typename R>
struct value_of;
template <typename T>
struct value_of<t<T>> {
    using type = T;
};

namespace detail {
// Every parser that `bind` makes holds the one `k`: a word then costs no copy of it.
template <typename T, typename K>
auto bind_shared(t<T> p, std::shared_ptr<const K> k) -> std::invoke_result_t<K, T> {
    using R = std::invoke_result_t<K, T>;
    using U = typename value_of<R>::type;
    if (auto* d = std::get_if<Done<T>>(&p.v)) {
        return (*k)(std::move(d->value));
    }
    if (auto* g = std::get_if<Test<T>>(&p.v)) {
        return R{Test<U>{[f = std::move(g->f), k](bool more) { return bind_shared(f(more), k); }}};
    }
    auto& tk = std::get<Take<T>>(p.v);
    return R{Take<U>{std::move(tk.name),
                     [take = std::move(tk.take), k](const std::string& w) {
                         auto [up, next] = take(w);
                         return std::pair<update, R>(std::move(up),
                                                     bind_shared(std::move(next), k));
                     },
                     std::move(tk.complete)}};
}
}  // namespace detail

template <typename T, typename K>
auto bind(t<T> p, K k) -> std::invoke_result_t<K, T> {
    return detail::bind_shared(std::move(p), std::make_shared<const K>(std::move(k)));
}

template <typename T>
t<T> one_more(const std::string& name, const Arg_type::t<T>& a) {
    return {Take<T>{name,
                    [name, a](const std::string& w) {
                        Result::t<T, std::exception_ptr> r = a.parse(w);
                        if (r.is_error()) {
                            die("failed to parse %s value %S\n%s", name, w,
                                ::plinth::Exn::to_string(r.error_value()));
                        }
                        T v = r.ok_value();
                        update up = [key = a.key, v](const Env::t& env) {
                            return key ? key(env, v) : env;
                        };
                        return std::pair<update, t<T>>(std::move(up), return_(std::move(v)));
                    },
                    a.complete}};
}

template <typename T>
t<T> one(const std::string& name, const Arg_type::t<T>& a) {
    return {Test<T>{[name, a](bool more) -> t<T> {
        if (!more) {
            die("missing anonymous argument: %s", name);
        }
        return one_more(name, a);
    }}};
}

template <typename T>
t<std::optional<T>> maybe(const t<T>& p) {
    return {Test<std::optional<T>>{[p](bool more) -> t<std::optional<T>> {
        if (!more) {
            return return_(std::optional<T>());
        }
        return Parser::bind(p, [](T v) { return return_(std::optional<T>(std::move(v))); });
    }}};
}

namespace detail {
// `acc` holds the values so far, newest first: each word adds a cell in front of the ones
// before, which it shares (as it shares `p`), so a line of n words costs O(n).
template <typename T>
t<std::vector<T>> sequence_from(std::shared_ptr<const t<T>> p, Fqueue::detail::plist<T> acc) {
    return {Test<std::vector<T>>{[p = std::move(p),
                                  acc = std::move(acc)](bool more) -> t<std::vector<T>> {
        if (!more) {
            std::vector<T> values = acc.to_vector();
            std::reverse(values.begin(), values.end());
            return return_(std::move(values));
        }
        return Parser::bind(*p, [p, acc](T v) { return sequence_from(p, acc.cons(std::move(v))); });
    }}};
}

// The first parser from `p` on that is not a `Test`, each `Test` told `more`; `held` keeps the
// parsers made on the way, so `p` itself is not copied.
template <typename T>
const t<T>& settle(const t<T>& p, bool more, std::optional<t<T>>& held) {
    const t<T>* cur = &p;
    while (const auto* g = std::get_if<Test<T>>(&cur->v)) {
        held = g->f(more);
        cur = &*held;
    }
    return *cur;
}
}  // namespace detail

template <typename T>
t<std::vector<T>> sequence(const t<T>& p) {
    return detail::sequence_from(std::make_shared<const t<T>>(p), {});
}

template <typename T>
T final_value(const t<T>& p) {
    std::optional<t<T>> held;
    const t<T>& cur = detail::settle(p, false, held);
    if (const auto* d = std::get_if<Done<T>>(&cur.v)) {
        return d->value;
    }
    die("missing anonymous argument: %s", std::get<Take<T>>(cur.v).name);
}

template <typename T>
std::pair<update, t<T>> consume(const t<T>& p, const std::string& word) {
    std::optional<t<T>> held;
    const t<T>& cur = detail::settle(p, true, held);
    if (std::holds_alternative<Done<T>>(cur.v)) {
        die("too many anonymous arguments");
    }
    return std::get<Take<T>>(cur.v).take(word);
}

template <typename T>
std::optional<std::optional<completion>> complete(const t<T>& p) {
    std::optional<t<T>> held;
    const t<T>& cur = detail::settle(p, true, held);
    if (std::holds_alternative<Done<T>>(cur.v)) {
        return std::nullopt;
    }
    return std::get<Take<T>>(cur.v).complete;
}

}  // namespace Parser

template <typename A, typename B>
t<std::pair<A, B>> t2(const t<A>& a, const t<B>& b) {
    return {Parser::bind(a.parser,
                         [pb = b.parser](A x) {
                             return Parser::bind(pb, [x](B y) {
                                 return Parser::return_(std::pair<A, B>(x, std::move(y)));
                             });
                         }),
            Grammar::concat({a.usage, b.usage})};
}

template <typename A, typename B, typename C>
t<std::tuple<A, B, C>> t3(const t<A>& a, const t<B>& b, const t<C>& c) {
    t<std::pair<A, std::pair<B, C>>> n = t2(a, t2(b, c));
    return {Parser::bind(n.parser,
                         [](std::pair<A, std::pair<B, C>> v) {
                             return Parser::return_(
                                 std::tuple<A, B, C>(std::move(v.first), std::move(v.second.first),
                                                     std::move(v.second.second)));
                         }),
            Grammar::concat({a.usage, b.usage, c.usage})};
}

template <typename A, typename B, typename C, typename D>
t<std::tuple<A, B, C, D>> t4(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d) {
    t<std::pair<std::pair<A, B>, std::pair<C, D>>> n = t2(t2(a, b), t2(c, d));
    return {Parser::bind(n.parser,
                         [](std::pair<std::pair<A, B>, std::pair<C, D>> v) {
                             return Parser::return_(std::tuple<A, B, C, D>(
                                 std::move(v.first.first), std::move(v.first.second),
                                 std::move(v.second.first), std::move(v.second.second)));
                         }),
            Grammar::concat({a.usage, b.usage, c.usage, d.usage})};
}

}  // namespace plinth::Command::Anons
