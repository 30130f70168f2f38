#pragma once

// The older command framework: a command is either a basic command of the base framework
// (with an optional completion function) or a group of named subcommands. A basic command is
// described by an initial accumulator, flags that each append an update A -> A to the
// command's update chain while the line is parsed, a final step from the updated accumulator
// and the anonymous words to the main function's argument, and the main function.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/command_deprecated.hpp"
#include "base/plinth/lib/system/plinth_arg.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Deprecated_command {

// The accumulator of flags that have none.
using unit = std::monostate;

// Fails with "NAME contains an underscore. Use a dash instead." when `name` holds '_'.
void assert_no_underscores(const std::string& name);

// Raised when the process ends (status): unwinds to `run`, which hands the status to the
// base framework's exit hook.
struct exit_request {
    int status;
};
[[noreturn]] void exit(int status);

// The words a program found wrong on its command line; nothing in the framework raises it.
class Invalid_arguments
    : public parenlib::Exn_magic::exn<Invalid_arguments, std::vector<std::string>> {
    using exn::exn;
};

namespace Flag {

template <typename A>
struct Noarg {
    std::function<A(A)> f;
};
template <typename A>
struct Arg {
    std::function<A(A, const std::string&)> f;
    // When set, reads the word as the line is parsed and gives the update, so a word its
    // reader refuses is reported by the parser rather than when the updates are applied.
    std::function<std::function<A(A)>(const std::string&)> read = {};
};
template <typename A>
struct Rest {
    std::function<A(A, const std::vector<std::string>&)> f;
};
template <typename A>
using action = std::variant<Noarg<A>, Arg<A>, Rest<A>>;

template <typename A>
struct t {
    std::string name;
    action<A> spec;
    std::string doc;
    std::vector<std::string> aliases;
    bool full_flag_required = false;
};

struct options {
    std::vector<std::string> aliases;
    bool full_flag_required = false;
};

template <typename A>
t<A> create(const std::string& name, const std::string& doc, action<A> spec,
            const options& o = {}) {
    assert_no_underscores(name);
    return {name, std::move(spec), doc, o.aliases, o.full_flag_required};
}

template <typename A>
const std::string& name(const t<A>& f) {
    return f.name;
}

// The readers of typed flag arguments; each fails with its module's own failure.
int64_t parse_int(const std::string& s);
double parse_float(const std::string& s);
bool parse_bool(const std::string& s);
plinth::Date::t parse_date(const std::string& s);

// An argument action whose word is read by `parse` as the line is parsed.
template <typename A, typename T>
Arg<A> read_arg(std::function<T(const std::string&)> parse, std::function<A(A, T)> f) {
    std::function<std::function<A(A)>(const std::string&)> read = [parse, f](const std::string& s) {
        return std::function<A(A)>([f, v = parse(s)](A a) { return f(std::move(a), v); });
    };
    return {[read](A a, const std::string& s) { return read(s)(std::move(a)); }, read};
}

// Actions from handlers called for their effect: each hands the accumulator on unchanged.
namespace Action {
template <typename A>
action<A> noarg(std::function<void(A&)> f) {
    return Noarg<A>{[f](A a) {
        f(a);
        return a;
    }};
}
template <typename A>
action<A> arg(std::function<void(A&, std::string)> f) {
    return Arg<A>{[f](A a, const std::string& s) {
        f(a, s);
        return a;
    }};
}
template <typename A>
action<A> rest(std::function<void(A&, std::vector<std::string>)> f) {
    return Rest<A>{[f](A a, const std::vector<std::string>& w) {
        f(a, w);
        return a;
    }};
}
template <typename A, typename T>
action<A> gen(std::function<T(const std::string&)> parse, std::function<void(A&, T)> f) {
    return read_arg<A, T>(std::move(parse), [f](A a, T v) {
        f(a, std::move(v));
        return a;
    });
}
template <typename A>
action<A> int_(std::function<void(A&, int64_t)> f) {
    return gen<A, int64_t>(parse_int, std::move(f));
}
template <typename A>
action<A> bool_(std::function<void(A&, bool)> f) {
    return gen<A, bool>(parse_bool, std::move(f));
}
template <typename A>
action<A> float_(std::function<void(A&, double)> f) {
    return gen<A, double>(parse_float, std::move(f));
}
}  // namespace Action

// Flags without accumulator: the handler runs as the flag is parsed.
t<unit> noarg(const std::string& name, std::function<void()> f, const std::string& doc,
              const options& o = {});
t<unit> string(const std::string& name, std::function<void(const std::string&)> f,
               const std::string& doc, const options& o = {});
template <typename T>
t<unit> gen(std::function<T(const std::string&)> parse, const std::string& name,
            std::function<void(T)> f, const std::string& doc, const options& o = {}) {
    return create<unit>(name, doc,
                        read_arg<unit, T>(std::move(parse),
                                          [f](unit u, T v) {
                                              f(std::move(v));
                                              return u;
                                          }),
                        o);
}
t<unit> int_(const std::string& name, std::function<void(int64_t)> f, const std::string& doc,
             const options& o = {});
t<unit> float_(const std::string& name, std::function<void(double)> f, const std::string& doc,
               const options& o = {});
t<unit> bool_(const std::string& name, std::function<void(bool)> f, const std::string& doc,
              const options& o = {});
template <typename T>
t<unit> set_gen(std::function<T(const std::string&)> parse, const std::string& name,
                std::shared_ptr<T> cell, const std::string& doc, const options& o = {}) {
    return gen<T>(
        parse, name, [cell](T v) { *cell = std::move(v); }, doc, o);
}
template <typename T>
t<unit> set_gen_opt(std::function<T(const std::string&)> parse, const std::string& name,
                    std::shared_ptr<std::optional<T>> cell, const std::string& doc,
                    const options& o = {}) {
    return gen<T>(
        parse, name, [cell](T v) { *cell = std::move(v); }, doc, o);
}
t<unit> set_string(const std::string& name, std::shared_ptr<std::string> cell,
                   const std::string& doc, const options& o = {});
t<unit> set_int(const std::string& name, std::shared_ptr<int64_t> cell, const std::string& doc,
                const options& o = {});
t<unit> set_float(const std::string& name, std::shared_ptr<double> cell, const std::string& doc,
                  const options& o = {});
t<unit> set_date(const std::string& name, std::shared_ptr<plinth::Date::t> cell,
                 const std::string& doc, const options& o = {});
t<unit> set_string_opt(const std::string& name, std::shared_ptr<std::optional<std::string>> cell,
                       const std::string& doc, const options& o = {});
t<unit> set_int_opt(const std::string& name, std::shared_ptr<std::optional<int64_t>> cell,
                    const std::string& doc, const options& o = {});
t<unit> set_float_opt(const std::string& name, std::shared_ptr<std::optional<double>> cell,
                      const std::string& doc, const options& o = {});
t<unit> set_date_opt(const std::string& name, std::shared_ptr<std::optional<plinth::Date::t>> cell,
                     const std::string& doc, const options& o = {});
t<unit> set(const std::string& name, std::shared_ptr<bool> cell, const std::string& doc,
            const options& o = {});
t<unit> clear(const std::string& name, std::shared_ptr<bool> cell, const std::string& doc,
              const options& o = {});

// Flags over an accumulator A.
template <typename A>
t<A> noarg_acc(const std::string& name, std::function<A(A)> f, const std::string& doc,
               const options& o = {}) {
    return create<A>(name, doc, Noarg<A>{std::move(f)}, o);
}
template <typename A, typename T>
t<A> gen_acc(std::function<T(const std::string&)> parse, const std::string& name,
             std::function<A(A, T)> f, const std::string& doc, const options& o = {}) {
    return create<A>(name, doc, read_arg<A, T>(std::move(parse), std::move(f)), o);
}
template <typename A>
t<A> string_acc(const std::string& name, std::function<A(A, std::string)> f, const std::string& doc,
                const options& o = {}) {
    return gen_acc<A, std::string>([](const std::string& s) { return s; }, name, std::move(f), doc,
                                   o);
}
template <typename A>
t<A> int_acc(const std::string& name, std::function<A(A, int64_t)> f, const std::string& doc,
             const options& o = {}) {
    return gen_acc<A, int64_t>(parse_int, name, std::move(f), doc, o);
}
template <typename A>
t<A> float_acc(const std::string& name, std::function<A(A, double)> f, const std::string& doc,
               const options& o = {}) {
    return gen_acc<A, double>(parse_float, name, std::move(f), doc, o);
}
template <typename A>
t<A> bool_acc(const std::string& name, std::function<A(A, bool)> f, const std::string& doc,
              const options& o = {}) {
    return gen_acc<A, bool>(parse_bool, name, std::move(f), doc, o);
}
template <typename A>
t<A> date_acc(const std::string& name, std::function<A(A, plinth::Date::t)> f,
              const std::string& doc, const options& o = {}) {
    return gen_acc<A, plinth::Date::t>(parse_date, name, std::move(f), doc, o);
}
template <typename A>
t<A> rest_acc(const std::string& name, std::function<A(A, std::vector<std::string>)> f,
              const std::string& doc, const options& o = {}) {
    return create<A>(
        name, doc,
        Rest<A>{[f](A a, const std::vector<std::string>& w) { return f(std::move(a), w); }}, o);
}
// The handler runs for its effect; the accumulator is unchanged.
template <typename A>
t<A> noarg_mut(const std::string& name, std::function<void(A&)> f, const std::string& doc,
               const options& o = {}) {
    return create<A>(name, doc, Action::noarg<A>(std::move(f)), o);
}
template <typename A, typename T>
t<A> gen_mut(std::function<T(const std::string&)> parse, const std::string& name,
             std::function<void(A&, T)> f, const std::string& doc, const options& o = {}) {
    return create<A>(name, doc, Action::gen<A, T>(std::move(parse), std::move(f)), o);
}
template <typename A>
t<A> arg_mut(const std::string& name, std::function<void(A&, std::string)> f,
             const std::string& doc, const options& o = {}) {
    return create<A>(name, doc, Action::arg<A>(std::move(f)), o);
}
template <typename A>
t<A> string_mut(const std::string& name, std::function<void(A&, std::string)> f,
                const std::string& doc, const options& o = {}) {
    return arg_mut<A>(name, std::move(f), doc, o);
}
template <typename A>
t<A> int_mut(const std::string& name, std::function<void(A&, int64_t)> f, const std::string& doc,
             const options& o = {}) {
    return create<A>(name, doc, Action::int_<A>(std::move(f)), o);
}
template <typename A>
t<A> bool_mut(const std::string& name, std::function<void(A&, bool)> f, const std::string& doc,
              const options& o = {}) {
    return create<A>(name, doc, Action::bool_<A>(std::move(f)), o);
}
template <typename A>
t<A> float_mut(const std::string& name, std::function<void(A&, double)> f, const std::string& doc,
               const options& o = {}) {
    return create<A>(name, doc, Action::float_<A>(std::move(f)), o);
}
template <typename A>
t<A> date_mut(const std::string& name, std::function<void(A&, plinth::Date::t)> f,
              const std::string& doc, const options& o = {}) {
    return gen_mut<A, plinth::Date::t>(parse_date, name, std::move(f), doc, o);
}
template <typename A>
t<A> rest_mut(const std::string& name, std::function<void(A&, std::vector<std::string>)> f,
              const std::string& doc, const options& o = {}) {
    return create<A>(name, doc, Action::rest<A>(std::move(f)), o);
}

// One entry of a classic argument table; underscores of the key become dashes. Tuple, Symbol
// and Rest fail with "Flag.of_arg: Arg.KIND not supported".
t<unit> of_arg(const std::string& key, const plinth::Plinth_arg::Spec::t& spec,
               const std::string& doc);

// A flag over B from one over A: `project` splits a B into its A part and the way back.
template <typename A, typename B>
t<B> lift(const t<A>& f, std::function<std::pair<A, std::function<B(A)>>(B)> project) {
    action<B> spec = std::visit(
        [&project](const auto& act) -> action<B> {
            using K = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<K, Noarg<A>>) {
                return Noarg<B>{[project, g = act.f](B b) {
                    auto [a, back] = project(std::move(b));
                    return back(g(std::move(a)));
                }};
            } else if constexpr (std::is_same_v<K, Arg<A>>) {
                auto apply = [project](const std::function<A(A)>& u) {
                    return [project, u](B b) {
                        auto [a, back] = project(std::move(b));
                        return back(u(std::move(a)));
                    };
                };
                std::function<std::function<B(B)>(const std::string&)> read;
                if (act.read) {
                    read = [apply, r = act.read](const std::string& s) {
                        return std::function<B(B)>(apply(r(s)));
                    };
                }
                return Arg<B>{[project, g = act.f](B b, const std::string& s) {
                                  auto [a, back] = project(std::move(b));
                                  return back(g(std::move(a), s));
                              },
                              read};
            } else {
                return Rest<B>{[project, g = act.f](B b, const std::vector<std::string>& w) {
                    auto [a, back] = project(std::move(b));
                    return back(g(std::move(a), w));
                }};
            }
        },
        f.spec);
    return {f.name, std::move(spec), f.doc, f.aliases, f.full_flag_required};
}
template <typename B>
t<B> lift_unit(const t<unit>& f) {
    return lift<unit, B>(f, [](B b) {
        return std::pair<unit, std::function<B(unit)>>{unit{}, [b](unit) { return b; }};
    });
}

// The update chain of one command: the updates of the flags met so far, in command-line
// order. An occurrence appends its update (amortised O(1)); the chain is applied by one loop.
template <typename A>
using chain = std::shared_ptr<std::vector<std::function<A(A)>>>;

// A flag as a parameter of the base framework: a no-argument flag may appear once, an
// argument flag any number of times; each occurrence appends its update to `c`.
template <typename A>
plinth::Command::Spec::t<> to_spec(const chain<A>& c, const t<A>& f);
plinth::Command::Spec::t<> to_spec_unit(const t<unit>& f);
plinth::Command::Spec::t<> to_spec_units(const std::vector<t<unit>>& flags);

}  // namespace Flag

namespace Autocomplete_ {
// Candidates for the words typed so far (the program name excluded).
using t = std::function<std::vector<std::string>(const std::vector<std::string>&)>;
}  // namespace Autocomplete_

struct node;
struct t {
    std::shared_ptr<const Deprecated_command::node> node;
};
struct Basic {
    plinth::Command::t command;
    std::optional<Autocomplete_::t> complete;
};
struct Group {
    std::string summary;
    plinth::Command::readme readme;
    std::map<std::string, Deprecated_command::t> subcommands;
};
struct node {
    std::variant<Basic, Group> v;
};

struct create_options {
    std::optional<Autocomplete_::t> complete;
    plinth::Command::readme readme;
};

template <typename A, typename B>
t create(const std::string& summary, const std::string& usage, std::function<A()> init,
         const std::vector<Flag::t<A>>& flags,
         std::function<B(A, const std::vector<std::string>&)> final_, std::function<void(B)> main,
         const create_options& o = {});
// Anonymous arguments print "Error: expected 0 anonymous arguments, got N" on standard output
// and exit with status 1.
template <typename A, typename B>
t create0(const std::string& summary, const std::string& usage, std::function<A()> init,
          const std::vector<Flag::t<A>>& flags, std::function<B(A)> final_,
          std::function<void(B)> main, const create_options& o = {});
template <typename B>
t create_no_accum(const std::string& summary, const std::string& usage,
                  const std::vector<Flag::t<unit>>& flags,
                  std::function<B(const std::vector<std::string>&)> final_,
                  std::function<void(B)> main, const create_options& o = {}) {
    return create<unit, B>(
        summary, usage, [] { return unit{}; }, flags,
        [final_](unit, const std::vector<std::string>& anons) { return final_(anons); },
        std::move(main), o);
}
t create_no_accum0(const std::string& summary, const std::string& usage,
                   const std::vector<Flag::t<unit>>& flags, std::function<void()> main,
                   const create_options& o = {});
t of_plinth_command(const plinth::Command::t& c);
// Failures: the underscore message for a name, "multiple subcommands named NAME".
t group(const std::string& summary, const std::vector<std::pair<std::string, t>>& subcommands,
        plinth::Command::readme readme = std::nullopt);
std::string summary(const t& c);

namespace Helpers {
class Found_anonymous_arguments : public parenlib::Exception {};
// `v` when `anons` is empty; otherwise a note on standard error and Found_anonymous_arguments.
template <typename V>
V no_anons(V v, const std::vector<std::string>& anons);
void note_anonymous_arguments();
}  // namespace Helpers

// The lookup of a word among keys: the exact key, else the keys it is a prefix of.
template <typename V>
struct match {
    enum class kind { Exact, Partial, Ambiguous, None };
    kind k;
    std::vector<std::pair<std::string, V>> entries;
};
template <typename V>
match<V> partial_match(const std::map<std::string, V>& table, const std::string& key);

// '_' read as '-' except at the first position, when `on`.
std::function<std::string(const std::string&)> maybe_dashify(bool on);

// ---- implementation ----

namespace detail {
plinth::Command::Spec::t<> discard(const plinth::Command::Spec::param<bool>& p);
plinth::Command::Spec::t<> discard(const plinth::Command::Spec::param<std::vector<std::string>>& p);
plinth::Command::Spec::t<>
discard(const plinth::Command::Spec::param<std::optional<std::vector<std::string>>>& p);
// The parser step run before the first word: it empties the chain, so each run of the command
// starts from the identity.
plinth::Command::Spec::t<> reset(std::function<void()> f);
plinth::Command::Spec::t<std::vector<std::string>> anons(const std::string& usage);
[[noreturn]] void fail(const std::string& message);
void note(const std::string& text);
// The framework's own flag lookup: every name and alias to its flag ("multiple specifications
// for flag NAME" when repeated), and the lookup of a typed word by unique prefix; notes on
// standard error for an ambiguous prefix or a flag that may not be abbreviated.
template <typename A>
std::function<std::optional<Flag::action<A>>(const std::string&)>
flag_lookup(const std::vector<Flag::t<A>>& flags);
void anons_expected_zero(size_t got);
t of_basic(Basic b);
// Registers the framework's exceptions; called by `init`.
void register_exceptions();

// The parameter of `f` whose occurrences hand their updates to `append`.
template <typename A>
plinth::Command::Spec::t<> to_spec_with(std::function<void(std::function<A(A)>)> append,
                                        const Flag::t<A>& f) {
    namespace S = plinth::Command::Spec;
    namespace D = plinth::Command::Deprecated::Spec;
    using Flag::Arg;
    using Flag::Noarg;
    S::flag_options o{f.aliases};
    return std::visit(
        [&](const auto& act) -> S::t<> {
            using K = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<K, Noarg<A>>) {
                return detail::discard(
                    S::flag(f.name, D::no_arg([append, g = act.f] { append(g); }), f.doc, o));
            } else if constexpr (std::is_same_v<K, Arg<A>>) {
                auto parse = [append, g = act.f, r = act.read](const std::string& s) {
                    append(r ? r(s)
                             : std::function<A(A)>([g, s](A a) { return g(std::move(a), s); }));
                    return s;
                };
                return detail::discard(
                    S::flag(f.name,
                            plinth::Command::Flag::listed(
                                plinth::Command::Arg_type::create<std::string>(parse)),
                            f.doc, o));
            } else {
                return detail::discard(S::flag(
                    f.name, D::escape([append, g = act.f](const std::vector<std::string>& w) {
                        append([g, w](A a) { return g(std::move(a), w); });
                    }),
                    f.doc, o));
            }
        },
        f.spec);
}
}  // namespace detail

template <typename A>
plinth::Command::Spec::t<> Flag::to_spec(const chain<A>& c, const t<A>& f) {
    return detail::to_spec_with<A>([c](std::function<A(A)> g) { c->push_back(std::move(g)); }, f);
}

template <typename A, typename B>
t create(const std::string& summary, const std::string& usage, std::function<A()> init,
         const std::vector<Flag::t<A>>& flags,
         std::function<B(A, const std::vector<std::string>&)> final_, std::function<void(B)> main,
         const create_options& o) {
    auto c = std::make_shared<std::vector<std::function<A(A)>>>();
    plinth::Command::Spec::t<> s = detail::reset([c] { c->clear(); });
    for (const Flag::t<A>& f : flags) {
        s = s + Flag::to_spec(c, f);
    }
    auto main_of_anons = [c, init, final_, main](std::vector<std::string> anons) {
        A a = init();
        for (const std::function<A(A)>& g : *c) {
            a = g(std::move(a));
        }
        main(final_(std::move(a), anons));
    };
    return detail::of_basic(
        {plinth::Command::basic(summary, s + detail::anons(usage), main_of_anons, {o.readme}),
         o.complete});
}

template <typename A, typename B>
t create0(const std::string& summary, const std::string& usage, std::function<A()> init,
          const std::vector<Flag::t<A>>& flags, std::function<B(A)> final_,
          std::function<void(B)> main, const create_options& o) {
    return create<A, B>(
        summary, usage, std::move(init), flags,
        [final_](A a, const std::vector<std::string>& anons) {
            if (!anons.empty()) {
                detail::anons_expected_zero(anons.size());
            }
            return final_(std::move(a));
        },
        std::move(main), o);
}

template <typename V>
V Helpers::no_anons(V v, const std::vector<std::string>& anons) {
    if (!anons.empty()) {
        note_anonymous_arguments();
    }
    return v;
}

template <typename V>
match<V> partial_match(const std::map<std::string, V>& table, const std::string& key) {
    using K = typename match<V>::kind;
    if (auto it = table.find(key); it != table.end()) {
        return {K::Exact, {*it}};
    }
    std::vector<std::pair<std::string, V>> found;
    for (auto it = table.lower_bound(key); it != table.end() && it->first.starts_with(key); ++it) {
        found.push_back(*it);
    }
    if (found.empty()) {
        return {K::None, {}};
    }
    return {found.size() == 1 ? K::Partial : K::Ambiguous, std::move(found)};
}

template <typename A>
std::function<std::optional<Flag::action<A>>(const std::string&)>
detail::flag_lookup(const std::vector<Flag::t<A>>& flags) {
    std::map<std::string, Flag::t<A>> table;
    for (const Flag::t<A>& f : flags) {
        std::vector<std::string> names{f.name};
        names.insert(names.end(), f.aliases.begin(), f.aliases.end());
        for (const std::string& n : names) {
            if (!table.emplace(n, f).second) {
                detail::fail("multiple specifications for flag " + n);
            }
        }
    }
    return [table](const std::string& word) -> std::optional<Flag::action<A>> {
        using K = typename match<Flag::t<A>>::kind;
        match<Flag::t<A>> m = partial_match(table, word);
        switch (m.k) {
        case K::Exact:
            return m.entries[0].second.spec;
        case K::Partial:
            if (m.entries[0].second.full_flag_required) {
                detail::note("Note: cannot abbreviate flag \"" + m.entries[0].second.name +
                             "\".\n");
                return std::nullopt;
            }
            return m.entries[0].second.spec;
        case K::Ambiguous: {
            std::string names;
            for (const auto& [n, f] : m.entries) {
                names += (names.empty() ? "" : ", ") + n;
            }
            detail::note("Note: flag \"" + word + "\" is an ambiguous prefix: " + names + "\n");
            return std::nullopt;
        }
        case K::None:
            break;
        }
        return std::nullopt;
    };
}

}  // namespace plinth_extended::Deprecated_command
