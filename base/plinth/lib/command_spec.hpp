#pragma once

// Command specs: which flags a basic command accepts, which anonymous arguments it
// takes in which order, and how the parsed values reach its main function. A `Spec::t<Ts...>`
// hands the main function one value of each of Ts..., in the order the parameters were
// chained; its parser yields a reader that produces those values, and flags are read only
// when that reader runs, after the whole command line has been consumed.
//
// The chaining operators: `s + p` adds parameter p's value after those of s, `s + s2` adds
// those of s2, and `prepend(s, p)` puts p's value (and its anonymous words) first.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/plinth/lib/command_anons.hpp"
#include "base/plinth/lib/command_flag.hpp"
#include "base/plinth/lib/command_path.hpp"

namespace plinth::Command::Spec {

template <typename... Ts>
using reader = std::function<std::tuple<Ts...>()>;

template <typename... Ts>
struct t {
    // Given the environment before the first word, the parser of the anonymous arguments.
    std::function<Anons::Parser::t<reader<Ts...>>(const Env::t&)> f;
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
                return Anons::Parser::return_<reader<>>([] { return std::tuple<>(); });
            },
            std::nullopt,
            {}};
}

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
// The value stored under a plain key of the environment given to the parser.
template <typename T>
param<T> lookup(const Env::key<T>& k);
// The whole environment given to the parser.
param<Env::t> env();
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
param<T> of_value(std::function<T(const Env::t&)> at_start) {
    return {{[at_start](const Env::t& env) {
                 T v = at_start(env);
                 return Anons::Parser::return_<reader<T>>([v] { return std::tuple<T>(v); });
             },
             std::nullopt,
             {}}};
}
}  // namespace detail

template <typename... As, typename... Bs>
t<As..., Bs...> operator+(const t<As...>& a, const t<Bs...>& b) {
    std::vector<Flag::t> flags = b.flags;
    flags.insert(flags.end(), a.flags.begin(), a.flags.end());
    auto fa = a.f;
    auto fb = b.f;
    return {[fa, fb](const Env::t& env) {
                return Anons::Parser::bind(fa(env), [fb, env](reader<As...> ra) {
                    return Anons::Parser::bind(fb(env), [ra](reader<Bs...> rb) {
                        return Anons::Parser::return_<reader<As..., Bs...>>([ra, rb] {
                            std::tuple<As...> x = ra();
                            std::tuple<Bs...> y = rb();
                            return std::tuple_cat(std::move(x), std::move(y));
                        });
                    });
                });
            },
            Anons::Grammar::concat({a.usage, b.usage}), std::move(flags)};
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
                 return Anons::Parser::bind(f(env), [g](reader<T> r) {
                     return Anons::Parser::return_<reader<U>>(
                         [r, g] { return std::tuple<U>(g(std::get<0>(r()))); });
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
                 return Anons::Parser::return_<reader<T>>([read] { return std::tuple<T>(read()); });
             },
             std::nullopt,
             {Flag::t{n, aliases, r.action, doc, check}}}};
}

template <typename T>
param<T> anon(const Anons::t<T>& a) {
    auto p = a.parser;
    return {{[p](const Env::t&) {
                 return Anons::Parser::bind(p, [](T v) {
                     return Anons::Parser::return_<reader<T>>([v] { return std::tuple<T>(v); });
                 });
             },
             a.usage,
             {}}};
}

template <typename T>
param<T> lookup(const Env::key<T>& k) {
    return detail::of_value<T>([k](const Env::t& env) { return Univ_map::find_exn(env, k); });
}

}  // namespace plinth::Command::Spec
