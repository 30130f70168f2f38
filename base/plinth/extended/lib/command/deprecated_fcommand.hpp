#pragma once

// A command of the older framework declared as one typed value. A `t<Ts...>` yields
// one value of each of Ts..., in the order the pieces were joined with `+`; the command's
// main function takes exactly those values. Each flag records its occurrences in a cell of its
// own (one per command value, kept as long as the value); after the framework has parsed the
// line, the declaration reads the cells and parses the anonymous words in declaration
// order, and the values, gathered in a tuple, reach the main function through `std::apply`.
//
// `step(g) + s` hands s's values to g, whose result (a tuple) are the values passed on: steps
// stand in front of a declaration, which is then put in parentheses. Steps run when the main
// function is applied, after every flag and anonymous argument has been read.
//
// Failures are `Failure`s with the texts below; none is caught here.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Deprecated_fcommand {

using unit = Deprecated_command::unit;
using words = std::vector<std::string>;

// The usage of anonymous arguments: the text and whether it ends with an optional part.
struct usage_part {
    std::string text;
    bool ends_optional = false;
    bool operator==(const usage_part&) const = default;
};
using usage = std::optional<usage_part>;

// Runs the values' computation when the command finally runs.
template <typename... Ts>
using pending = std::function<std::tuple<Ts...>()>;

template <typename... Ts>
struct t {
    // From the anonymous words: the pending values and the words left over.
    std::function<std::pair<pending<Ts...>, words>(words)> transform;
    std::vector<Deprecated_command::Flag::t<unit>> flags;
    Deprecated_fcommand::usage usage;
};

// ---- value parsers ----

template <typename T>
using parser = std::function<T(const std::string&)>;
parser<std::string> string();
// Failure "Int.of_string: \"<word>\"".
parser<int64_t> int_();
// Invalid_argument "Float.of_string <word>".
parser<double> float_();
// Invalid_argument "Date.of_string (<word>): <reason>".
parser<plinth::Date::t> date();
// One S-expression, the whole word.
parser<parenlib::Sexp::t> sexp();

// ---- flag kinds ----

// Given the flag's name, its action and the reader of its value, over a fresh cell.
template <typename T>
using flag_kind =
    std::function<std::pair<Deprecated_command::Flag::action<unit>, std::function<T()>>(
        const std::string&)>;

// A second occurrence fails with "flag NAME passed more than once"; reading it unset fails with
// "missing required flag NAME".
template <typename T>
flag_kind<T> required(parser<T> p);
template <typename T>
flag_kind<T> optional_with_default(T default_, parser<T> p);
template <typename T>
flag_kind<std::optional<T>> optional(parser<T> p);
// Every occurrence, in command-line order.
template <typename T>
flag_kind<std::vector<T>> listed(parser<T> p);
enum class presence { Present, Absent };
// The framework itself refuses a second occurrence of a flag without argument.
flag_kind<presence> no_arg();
flag_kind<bool> no_arg_bool();
// Every word after the flag; none when the flag was not given.
flag_kind<std::optional<words>> capture_remaining_command_line();

namespace Flag {
template <typename T, typename F>
auto map(F f, flag_kind<T> k) -> flag_kind<std::invoke_result_t<F, T>>;
}  // namespace Flag

// One flag: underscores are refused; abbreviations are allowed.
template <typename T>
t<T> flag(const std::string& name, flag_kind<T> k, const std::string& doc);

// ---- anonymous arguments ----

template <typename T>
struct anons {
    std::function<std::pair<T, words>(words)> parse;
    Deprecated_fcommand::usage usage;
};

// Exactly one word; "missing anonymous argument NAME" when none is left.
template <typename T>
anons<T> named(const std::string& name, parser<T> p);
// Every word left, in order; usage "[NAME ...]".
template <typename T>
anons<std::vector<T>> many(const std::string& name, parser<T> p);
// No value when no word is left; usage "[<a's usage>]".
template <typename T>
anons<std::optional<T>> maybe(const anons<T>& a);
template <typename T>
anons<T> maybe_with_default(T default_, const anons<T>& a);
template <typename A, typename B>
anons<std::tuple<A, B>> t2(const anons<A>& a, const anons<B>& b);
template <typename A, typename B, typename C>
anons<std::tuple<A, B, C>> t3(const anons<A>& a, const anons<B>& b, const anons<C>& c);
template <typename A, typename B, typename C, typename D>
anons<std::tuple<A, B, C, D>> t4(const anons<A>& a, const anons<B>& b, const anons<C>& c,
                                 const anons<D>& d);
// Consumes nothing.
anons<unit> zero();
namespace Anons {
template <typename T, typename F>
auto map(F f, const anons<T>& a) -> anons<std::invoke_result_t<F, T>>;
}  // namespace Anons

template <typename T>
t<T> anon(const anons<T>& a);

// ---- combinators ----

inline t<> empty();
template <typename T>
t<T> const_(T v);

// A change of the values: g takes the values of the declaration that follows (Bs...) and
// gives those passed on (Cs...).
template <typename Out, typename In>
struct step_t;
template <typename... Cs, typename... Bs>
struct step_t<std::tuple<Cs...>, std::tuple<Bs...>> {
    std::function<std::tuple<Cs...>(Bs...)> g;
};
template <typename G>
auto step(G g);
// Two optional values to one; "Please specify at most one NAME argument" when both are given.
template <typename T>
step_t<std::tuple<std::optional<T>>, std::tuple<std::optional<T>, std::optional<T>>>
either(const std::string& name);

// The values of `a`, then those of `b`; the flags of `b`, then those of `a`.
template <typename... As, typename... Bs>
t<As..., Bs...> operator+(const t<As...>& a, const t<Bs...>& b);
template <typename... Cs, typename... Bs, typename... Ds>
step_t<std::tuple<Cs...>, std::tuple<Ds...>>
operator+(const step_t<std::tuple<Cs...>, std::tuple<Bs...>>& a,
          const step_t<std::tuple<Bs...>, std::tuple<Ds...>>& b);
template <typename... Cs, typename... Bs>
t<Cs...> operator+(const step_t<std::tuple<Cs...>, std::tuple<Bs...>>& a, const t<Bs...>& s);

struct cmd_options {
    plinth::Command::readme readme;
    std::optional<Deprecated_command::Autocomplete_::t> autocomplete;
    // Further flags, after the declaration's; their own handlers run as they are parsed.
    std::vector<Deprecated_command::Flag::t<unit>> flags;
};
// The command; "Duplicate flag name: \"NAME\"" when two flags share a name. When it runs, words
// left over fail with "N too many anonymous arguments".
template <typename... Ts, typename Main>
requires std::invocable<Main&, Ts...> Deprecated_command::t
cmd(const std::string& summary, const t<Ts...>& spec, Main main, const cmd_options& o = {});

// ---- implementation ----

namespace detail {
[[noreturn]] void parse_failure(const std::string& name, const std::string& word,
                                const std::exception_ptr& e);
// p(word); any failure e becomes "failed to parse NAME value \"WORD\" -- <text of e>".
template <typename T>
T parse_aux(const std::string& name, const parser<T>& p, const std::string& word) {
    try {
        return p(word);
    } catch (...) {
        parse_failure(name, word, std::current_exception());
    }
}
// Joins two usages; "you may not specify any more anonymous arguments (e.g. B) after optional
// anonymous arguments (e.g. A)" when `a` ends optional.
usage concat(const usage& a, const usage& b);
void check_unique_flag_names(const std::vector<Deprecated_command::Flag::t<unit>>& flags);
void check_no_leftover(const words& rest);
template <typename T>
pending<T> ready(T v) {
    return [v = std::move(v)] { return std::tuple<T>(v); };
}
template <typename R, typename... Args>
struct step_of;
template <typename... Cs, typename... Args>
struct step_of<std::tuple<Cs...>, Args...> {
    using type = step_t<std::tuple<Cs...>, std::tuple<std::decay_t<Args>...>>;
};
template <typename R, typename... Args>
auto step_type(const std::function<R(Args...)>&) -> typename step_of<R, Args...>::type;
}  // namespace detail

// `optional`'s flag, whose reading fails when the flag was not given.
template <typename T>
flag_kind<T> required(parser<T> p) {
    return [given = optional(std::move(p))](const std::string& name) {
        auto [act, read] = given(name);
        std::function<T()> read_required = [read = std::move(read), name] {
            std::optional<T> v = read();
            if (!v) {
                plinth::Plinth_printf::failwithf("missing required flag %s", name);
            }
            return std::move(*v);
        };
        return std::pair{std::move(act), std::move(read_required)};
    };
}

namespace detail {
// A flag taking a word each time it is given: `keep(name, cell, parse)` puts the value that
// `parse()` reads from the word into the flag's cell, which its reading returns.
template <typename C, typename T, typename Keep>
flag_kind<C> word_flag(parser<T> p, Keep keep) {
    return [p, keep](const std::string& name) {
        auto cell = std::make_shared<C>();
        Deprecated_command::Flag::action<unit> act = Deprecated_command::Flag::Arg<unit>{
            [cell, p, name, keep](unit u, const std::string& w) {
                keep(name, *cell, [&] { return parse_aux(name, p, w); });
                return u;
            }};
        std::function<C()> read = [cell] { return *cell; };
        return std::pair{std::move(act), std::move(read)};
    };
}
}  // namespace detail

template <typename T>
flag_kind<std::optional<T>> optional(parser<T> p) {
    return detail::word_flag<std::optional<T>>(
        std::move(p), [](const std::string& name, std::optional<T>& cell, const auto& parse) {
            if (cell) {
                plinth::Plinth_printf::failwithf("flag %s passed more than once", name);
            }
            cell = parse();
        });
}

template <typename T>
flag_kind<T> optional_with_default(T default_, parser<T> p) {
    return Flag::map([default_](std::optional<T> v) { return v ? std::move(*v) : default_; },
                     optional(std::move(p)));
}

template <typename T>
flag_kind<std::vector<T>> listed(parser<T> p) {
    return detail::word_flag<std::vector<T>>(std::move(p),
                                             [](const std::string&, std::vector<T>& cell,
                                                const auto& parse) { cell.push_back(parse()); });
}

template <typename T, typename F>
auto Flag::map(F f, flag_kind<T> k) -> flag_kind<std::invoke_result_t<F, T>> {
    using U = std::invoke_result_t<F, T>;
    return [f, k](const std::string& name) {
        auto [act, read] = k(name);
        std::function<U()> read_u = [f, read = std::move(read)] { return f(read()); };
        return std::pair{std::move(act), std::move(read_u)};
    };
}

template <typename T>
t<T> flag(const std::string& name, flag_kind<T> k, const std::string& doc) {
    auto [act, read] = k(name);
    auto f = Deprecated_command::Flag::create<unit>(name, doc, std::move(act));
    return {[read = std::move(read)](words w) {
                return std::pair{detail::ready<T>(read()), std::move(w)};
            },
            {std::move(f)},
            std::nullopt};
}

template <typename T>
anons<T> named(const std::string& name, parser<T> p) {
    return {[name, p](words w) {
                if (w.empty()) {
                    plinth::Plinth_printf::failwithf("missing anonymous argument %s", name);
                }
                T v = detail::parse_aux(name, p, w.front());
                w.erase(w.begin());
                return std::pair{std::move(v), std::move(w)};
            },
            usage_part{name, false}};
}

template <typename T>
anons<std::vector<T>> many(const std::string& name, parser<T> p) {
    return {[name, p](words w) {
                std::vector<T> vs;
                vs.reserve(w.size());
                for (const std::string& word : w) {
                    vs.push_back(detail::parse_aux(name, p, word));
                }
                return std::pair{std::move(vs), words{}};
            },
            usage_part{"[" + name + " ...]", true}};
}

template <typename T>
anons<std::optional<T>> maybe(const anons<T>& a) {
    Deprecated_fcommand::usage u;
    if (a.usage) {
        u = usage_part{"[" + a.usage->text + "]", true};
    }
    return {[p = a.parse](words w) {
                if (w.empty()) {
                    return std::pair{std::optional<T>(), std::move(w)};
                }
                auto [v, rest] = p(std::move(w));
                return std::pair{std::optional<T>(std::move(v)), std::move(rest)};
            },
            u};
}

template <typename T>
anons<T> maybe_with_default(T default_, const anons<T>& a) {
    return Anons::map([default_](std::optional<T> v) { return v ? std::move(*v) : default_; },
                      maybe(a));
}

template <typename A, typename B>
anons<std::tuple<A, B>> t2(const anons<A>& a, const anons<B>& b) {
    return {[pa = a.parse, pb = b.parse](words w) {
                auto [va, w1] = pa(std::move(w));
                auto [vb, w2] = pb(std::move(w1));
                return std::pair{std::tuple<A, B>(std::move(va), std::move(vb)), std::move(w2)};
            },
            detail::concat(a.usage, b.usage)};
}

template <typename A, typename B, typename C>
anons<std::tuple<A, B, C>> t3(const anons<A>& a, const anons<B>& b, const anons<C>& c) {
    return Anons::map(
        [](std::tuple<std::tuple<A, B>, C> v) {
            auto& [ab, vc] = v;
            return std::tuple_cat(std::move(ab), std::tuple<C>(std::move(vc)));
        },
        t2(t2(a, b), c));
}

template <typename A, typename B, typename C, typename D>
anons<std::tuple<A, B, C, D>> t4(const anons<A>& a, const anons<B>& b, const anons<C>& c,
                                 const anons<D>& d) {
    return Anons::map(
        [](std::tuple<std::tuple<A, B, C>, D> v) {
            auto& [abc, vd] = v;
            return std::tuple_cat(std::move(abc), std::tuple<D>(std::move(vd)));
        },
        t2(t3(a, b, c), d));
}

template <typename T, typename F>
auto Anons::map(F f, const anons<T>& a) -> anons<std::invoke_result_t<F, T>> {
    using U = std::invoke_result_t<F, T>;
    return {[f, p = a.parse](words w) {
                auto [v, rest] = p(std::move(w));
                return std::pair<U, words>{f(std::move(v)), std::move(rest)};
            },
            a.usage};
}

template <typename T>
t<T> anon(const anons<T>& a) {
    return {[p = a.parse](words w) {
                auto [v, rest] = p(std::move(w));
                return std::pair{detail::ready<T>(std::move(v)), std::move(rest)};
            },
            {},
            a.usage};
}

inline t<> empty() {
    return {[](words w) {
                return std::pair{pending<>([] { return std::tuple<>(); }), std::move(w)};
            },
            {},
            std::nullopt};
}

template <typename T>
t<T> const_(T v) {
    return {[v](words w) {
                return std::pair{detail::ready<T>(v), std::move(w)};
            },
            {},
            std::nullopt};
}

template <typename G>
auto step(G g) {
    using S = decltype(detail::step_type(std::function{g}));
    return S{std::move(g)};
}

template <typename T>
step_t<std::tuple<std::optional<T>>, std::tuple<std::optional<T>, std::optional<T>>>
either(const std::string& name) {
    return {[name](std::optional<T> a, std::optional<T> b) {
        if (a && b) {
            plinth::Plinth_printf::failwithf("Please specify at most one %s argument", name);
        }
        return std::tuple<std::optional<T>>(a ? std::move(a) : std::move(b));
    }};
}

template <typename... As, typename... Bs>
t<As..., Bs...> operator+(const t<As...>& a, const t<Bs...>& b) {
    std::vector<Deprecated_command::Flag::t<unit>> flags = b.flags;
    flags.insert(flags.end(), a.flags.begin(), a.flags.end());
    return {[fa = a.transform, fb = b.transform](words w) {
                auto [pa, w1] = fa(std::move(w));
                auto [pb, w2] = fb(std::move(w1));
                pending<As..., Bs...> p = [pa = std::move(pa), pb = std::move(pb)] {
                    return std::tuple_cat(pa(), pb());
                };
                return std::pair{std::move(p), std::move(w2)};
            },
            std::move(flags), detail::concat(a.usage, b.usage)};
}

template <typename... Cs, typename... Bs, typename... Ds>
step_t<std::tuple<Cs...>, std::tuple<Ds...>>
operator+(const step_t<std::tuple<Cs...>, std::tuple<Bs...>>& a,
          const step_t<std::tuple<Bs...>, std::tuple<Ds...>>& b) {
    return {[ga = a.g, gb = b.g](Ds... ds) { return std::apply(ga, gb(std::move(ds)...)); }};
}

template <typename... Cs, typename... Bs>
t<Cs...> operator+(const step_t<std::tuple<Cs...>, std::tuple<Bs...>>& a, const t<Bs...>& s) {
    return {[g = a.g, f = s.transform](words w) {
                auto [pb, rest] = f(std::move(w));
                pending<Cs...> p = [g, pb = std::move(pb)] { return std::apply(g, pb()); };
                return std::pair{std::move(p), std::move(rest)};
            },
            s.flags, s.usage};
}

template <typename... Ts, typename Main>
requires std::invocable<Main&, Ts...> Deprecated_command::t
cmd(const std::string& summary, const t<Ts...>& spec, Main main, const cmd_options& o) {
    std::vector<Deprecated_command::Flag::t<unit>> flags = spec.flags;
    flags.insert(flags.end(), o.flags.begin(), o.flags.end());
    detail::check_unique_flag_names(flags);
    using run = std::function<void()>;
    std::function<run(unit, const words&)> final_ = [f = spec.transform,
                                                     main](unit, const words& anons) -> run {
        auto [p, rest] = f(anons);
        detail::check_no_leftover(rest);
        return [p = std::move(p), main]() mutable { std::apply(main, p()); };
    };
    return Deprecated_command::create<unit, run>(
        summary, spec.usage ? spec.usage->text : "", [] { return unit{}; }, flags,
        std::move(final_), [](run r) { r(); }, {o.autocomplete, o.readme});
}

}  // namespace plinth_extended::Deprecated_fcommand
