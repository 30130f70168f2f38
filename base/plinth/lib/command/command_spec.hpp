#pragma once

// Command specs: which flags a basic command accepts, which anonymous arguments it
// takes in which order, and how the parsed values reach its main function. A `Spec::t<Ts...>`
// hands the main function one value of each of Ts..., in the order the parameters were
// chained; its parser yields a transformer, which is applied to the main function only after
// the whole command line has been consumed: that is when flags are read, in chain order.
//
// A main function here takes the values and gives what runs it (`main_fn`); a transformer
// (`transformer`) hands a main function its values. The chaining operators: `s + p` adds
// parameter p's value after those of s, `s + s2` adds those of s2, and `prepend(s, p)` puts
// p's value (and its anonymous words) first. `step(g) + s` hands s's values to `g(main)`, so
// g may change which values the declared main function takes; `wrap(w, s)` lets w decide how
// s's transformer is applied to the main function.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/plinth/lib/command/command_anons.hpp"
#include "base/plinth/lib/command/command_flag.hpp"
#include "base/plinth/lib/command/command_path.hpp"

namespace plinth::Command::Spec {

// Runs the main function once its values are known.
using run_main = std::function<void()>;
template <typename... Ts>
using main_fn = std::function<run_main(Ts...)>;
template <typename... Ts>
using transformer = std::function<run_main(const main_fn<Ts...>&)>;

template <typename... Ts>
struct t {
    // Given the environment before the first word, the parser of the anonymous arguments.
    std::function<Anons::Parser::t<transformer<Ts...>>(const Env::t&)> f;
    Anons::Grammar::t usage;
    std::vector<Flag::t> flags;
};

// A command spec that contributes exactly one value.
template <typename T>
struct param {
    t<T> spec;
};

inline t<> empty() {
    return {[](const Env::t&) {
                return Anons::Parser::return_<transformer<>>(
                    [](const main_fn<>& k) { return k(); });
            },
            std::nullopt,
            {}};
}

// A change of the main function: `g` turns a main function taking Cs... into one taking
// Bs..., the values of the spec that follows it.
template <typename In, typename Out>
struct step_t;
template <typename... Cs, typename... Bs>
struct step_t<main_fn<Cs...>, main_fn<Bs...>> {
    std::function<main_fn<Bs...>(const main_fn<Cs...>&)> g;
};
template <typename G>
auto step(G g);
template <typename... Cs, typename... Bs, typename... Ds>
step_t<main_fn<Cs...>, main_fn<Ds...>> operator+(const step_t<main_fn<Cs...>, main_fn<Bs...>>& a,
                                                 const step_t<main_fn<Bs...>, main_fn<Ds...>>& b);
template <typename... Cs, typename... Bs>
t<Cs...> operator+(const step_t<main_fn<Cs...>, main_fn<Bs...>>& a, const t<Bs...>& s);
template <typename... Cs, typename B>
t<Cs...> operator+(const step_t<main_fn<Cs...>, main_fn<B>>& a, const param<B>& p) {
    return a + p.spec;
}
// The spec whose transformer applied to a main function m is `w(s's transformer, m)`.
template <typename W, typename... Ts>
t<Ts...> wrap(W w, const t<Ts...>& s);

template <typename... As, typename... Bs>
t<As..., Bs...> operator+(const t<As...>& a, const t<Bs...>& b);
template <typename... As, typename B>
t<As..., B> operator+(const t<As...>& a, const param<B>& p) {
    return a + p.spec;
}
template <typename... As, typename B>
t<B, As...> prepend(const t<As...>& a, const param<B>& p) {
    return p.spec + a;
}

template <typename T>
param<T> const_(T v);
template <typename T, typename F>
auto map(const param<T>& p, F g) -> param<std::invoke_result_t<F, T>>;

struct flag_options {
    std::vector<std::string> aliases;
};
// A flag named `name` (a "-" is put in front when missing); underscores are refused.
template <typename T>
param<T> flag(const std::string& name, const Flag::kind<T>& k, const std::string& doc,
              const flag_options& o = {});
template <typename T>
param<T> anon(const Anons::t<T>& a);
// The command's help text, computed when first asked for.
param<lazy_help> help();
// The command words from the program name to this command, outermost first.
param<std::vector<std::string>> path();
// The words that followed this command's name.
param<std::vector<std::string>> args();

// The whole vocabulary of a command spec under one namespace.
using Anons::maybe;
using Anons::maybe_with_default;
using Anons::named;
using Anons::sequence;
using Anons::t2;
using Anons::t3;
using Anons::t4;
using Command::bool_;
using Command::date;
using Command::file;
using Command::float_;
using Command::int_;
using Command::string;
using Command::time_span;
using Flag::escape;
using Flag::listed;
using Flag::no_arg;
using Flag::no_arg_abort;
using Flag::no_arg_register;
using Flag::optional;
using Flag::optional_with_default;
using Flag::required;

// ---- implementation ----

namespace detail {
template <typename T>
transformer<T> passing(T v) {
    return [v = std::move(v)](const main_fn<T>& k) { return k(v); };
}
template <typename T>
param<T> of_value(std::function<T(const Env::t&)> at_start) {
    return {{[at_start](const Env::t& env) {
                 return Anons::Parser::return_(passing<T>(at_start(env)));
             },
             std::nullopt,
             {}}};
}
template <typename In, typename Out>
struct step_of;
template <typename... Cs, typename... Bs>
struct step_of<main_fn<Cs...>, main_fn<Bs...>> {
    using type = step_t<main_fn<Cs...>, main_fn<Bs...>>;
};
template <typename R, typename A>
auto step_type(const std::function<R(A)>&) -> typename step_of<std::decay_t<A>, R>::type;

// The value stored under a plain key of the environment given to the parser: how the
// framework's own parameters reach its keys.
template <typename T>
param<T> lookup(const Env::key<T>& k) {
    return of_value<T>([k](const Env::t& env) { return Univ_map::find_exn(env, k); });
}
// The whole environment given to the parser.
param<Env::t> env();
}  // namespace detail

template <typename... As, typename... Bs>
t<As..., Bs...> operator+(const t<As...>& a, const t<Bs...>& b) {
    std::vector<Flag::t> flags = b.flags;
    flags.insert(flags.end(), a.flags.begin(), a.flags.end());
    auto fa = a.f;
    auto fb = b.f;
    return {[fa, fb](const Env::t& env) {
                return Anons::Parser::bind(fa(env), [fb, env](transformer<As...> ta) {
                    return Anons::Parser::bind(fb(env), [ta](transformer<Bs...> tb) {
                        // Copies all the way: a wrapped main function may be run later.
                        return Anons::Parser::return_<transformer<As..., Bs...>>(
                            [ta, tb](const main_fn<As..., Bs...>& k) {
                                return ta([tb, k](As... x) {
                                    return tb([k, ... x = std::move(x)](Bs... y) {
                                        return k(x..., std::move(y)...);
                                    });
                                });
                            });
                    });
                });
            },
            Anons::Grammar::concat({a.usage, b.usage}), std::move(flags)};
}

template <typename G>
auto step(G g) {
    using S = decltype(detail::step_type(std::function{g}));
    return S{std::move(g)};
}

template <typename... Cs, typename... Bs, typename... Ds>
step_t<main_fn<Cs...>, main_fn<Ds...>> operator+(const step_t<main_fn<Cs...>, main_fn<Bs...>>& a,
                                                 const step_t<main_fn<Bs...>, main_fn<Ds...>>& b) {
    return {[ga = a.g, gb = b.g](const main_fn<Cs...>& m) { return gb(ga(m)); }};
}

template <typename... Cs, typename... Bs>
t<Cs...> operator+(const step_t<main_fn<Cs...>, main_fn<Bs...>>& a, const t<Bs...>& s) {
    auto f = s.f;
    return {[g = a.g, f](const Env::t& env) {
                return Anons::Parser::bind(f(env), [g](transformer<Bs...> ts) {
                    return Anons::Parser::return_<transformer<Cs...>>(
                        [g, ts](const main_fn<Cs...>& m) { return ts(g(m)); });
                });
            },
            s.usage, s.flags};
}

template <typename W, typename... Ts>
t<Ts...> wrap(W w, const t<Ts...>& s) {
    auto f = s.f;
    return {[w, f](const Env::t& env) {
                return Anons::Parser::bind(f(env), [w](transformer<Ts...> run) {
                    return Anons::Parser::return_<transformer<Ts...>>(
                        [w, run](const main_fn<Ts...>& m) -> run_main { return w(run, m); });
                });
            },
            s.usage, s.flags};
}

template <typename T>
param<T> const_(T v) {
    return detail::of_value<T>([v](const Env::t&) { return v; });
}

template <typename T, typename F>
auto map(const param<T>& p, F g) -> param<std::invoke_result_t<F, T>> {
    using U = std::invoke_result_t<F, T>;
    auto f = p.spec.f;
    return {{[f, g](const Env::t& env) {
                 return Anons::Parser::bind(f(env), [g](transformer<T> tp) {
                     return Anons::Parser::return_<transformer<U>>([tp, g](const main_fn<U>& k) {
                         return tp([k, g](T v) { return k(g(v)); });
                     });
                 });
             },
             p.spec.usage, p.spec.flags}};
}

template <typename T>
param<T> flag(const std::string& name, const Flag::kind<T>& k, const std::string& doc,
              const flag_options& o) {
    std::string n = normalize(Key_type::t::Flag, name);
    std::vector<std::string> aliases;
    for (const std::string& a : o.aliases) {
        aliases.push_back(normalize(Key_type::t::Flag, a));
    }
    Flag::kind_result<T> r = k(n);
    Flag::check_available check = Flag::Optional{};
    if (!r.optional) {
        check = Flag::Required{[read = r.read] { (void)read(); }};
    }
    return {{[read = r.read](const Env::t&) {
                 return Anons::Parser::return_<transformer<T>>(
                     [read](const main_fn<T>& k) { return k(read()); });
             },
             std::nullopt,
             {Flag::t{n, aliases, r.action, doc, check}}}};
}

template <typename T>
param<T> anon(const Anons::t<T>& a) {
    auto p = a.parser;
    return {{[p](const Env::t&) {
                 return Anons::Parser::bind(p, [](T v) {
                     return Anons::Parser::return_(detail::passing<T>(std::move(v)));
                 });
             },
             a.usage,
             {}}};
}

}  // namespace plinth::Command::Spec
