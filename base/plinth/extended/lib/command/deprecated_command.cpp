/*
 * Supplies the non-template part of a command framework: constructors for flags and groups, and
 * the parser steps from which the header's templates assemble a command. `create` starts its
 * parser with `reset`, adds one parameter per flag and ends with `anons`. The flag parameters work
 * by side effect, queuing updates, and `discard` drops their values so that the main function
 * receives just the anonymous words. It then applies the queued updates in order. Flags converted
 * by `to_spec_unit` skip the queue and run their handlers at once.
 */
#include "base/plinth/extended/lib/command/deprecated_command.hpp"

#include <algorithm>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"

namespace plinth_extended::Deprecated_command {

namespace S = plinth::Command::Spec;

void assert_no_underscores(const std::string& name) {
    if (name.find('_') != std::string::npos) {
        plinth::Plinth_printf::failwithf("%s contains an underscore. Use a dash instead.", name);
    }
}

// Throwing lets destructors run on the way out. `exit_request` does not derive from
// std::exception, so a handler for that type will not stop it.
void exit(int status) {
    throw exit_request{status};
}

// The message goes in as an argument, not as the format, so a percent sign in a flag or command
// name is printed as it stands.
void detail::fail(const std::string& message) {
    plinth::Plinth_printf::failwithf("%s", message);
}

void detail::note(const std::string& text) {
    plinth::Plinth_printf::eprintf("%s%!", text);
}

void detail::anons_expected_zero(size_t got) {
    plinth::Plinth_printf::printf("Error: expected 0 anonymous arguments, got %d\n%!", got);
    // This is the namespace's own `exit`, which throws; `create0` therefore never goes on to its
    // final step when words were left over.
    exit(1);
}

// Does not return, which is why `no_anons` hands back its value only when there were no words.
void Helpers::note_anonymous_arguments() {
    detail::note("No anonymous arguments expected\n");
    throw Found_anonymous_arguments{};
}

namespace {
// Puts a step in front of `p` that takes the parsed value and calls the remaining main function
// without it. The parameter is still parsed, so its side effects happen, but it adds no argument
// to the main function.
template <typename T>
S::t<> discard_value(const S::param<T>& p) {
    return S::step([](const S::main_fn<>& m) -> S::main_fn<T> { return [m](T) { return m(); }; }) +
           p;
}
}  // namespace

// The three overloads match what `to_spec_with` builds: bool for a flag without argument, a list
// of words for a repeatable argument, and an optional list for a flag that takes the rest of the
// line.
S::t<> detail::discard(const S::param<bool>& p) {
    return discard_value(p);
}
S::t<> detail::discard(const S::param<std::vector<std::string>>& p) {
    return discard_value(p);
}
S::t<> detail::discard(const S::param<std::optional<std::vector<std::string>>>& p) {
    return discard_value(p);
}

// The update chain lives as long as the command. Without this step a second run would apply the
// first run's updates again, so `create` places it ahead of the flags.
S::t<> detail::reset(std::function<void()> f) {
    S::t<> s = S::empty();
    // Saved before `s.f` is replaced, so the new function calls the former one and not itself.
    auto start = s.f;
    s.f = [start, f](const plinth::Command::Env::t& env) {
        f();
        return start(env);
    };
    return s;
}

S::t<std::vector<std::string>> detail::anons(const std::string& usage) {
    return S::empty() + S::anon(plinth::Command::Deprecated::Spec::ad_hoc(usage));
}

// The node is const and shared, so copying a command copies a pointer and no copy can alter
// another.
t detail::of_basic(Basic b) {
    return {std::make_shared<const node>(node{std::move(b)})};
}

// These readers are passed to `read_arg`, which calls them while the line is parsed. A malformed
// word is thus refused before any queued update is applied.
int64_t Flag::parse_int(const std::string& s) {
    return plinth::Int::of_string(s);
}
double Flag::parse_float(const std::string& s) {
    return plinth::Float::of_string(s);
}
bool Flag::parse_bool(const std::string& s) {
    return plinth::Bool::of_string(s);
}
plinth::Date::t Flag::parse_date(const std::string& s) {
    return plinth::Date::of_string(s);
}

// Wraps a plain handler as an update that returns the unit accumulator unchanged, so it fits the
// same chain as accumulating flags.
Flag::t<unit> Flag::noarg(const std::string& name, std::function<void()> f, const std::string& doc,
                          const options& o) {
    return noarg_acc<unit>(
        name,
        [f](unit u) {
            f();
            return u;
        },
        doc, o);
}

Flag::t<unit> Flag::string(const std::string& name, std::function<void(const std::string&)> f,
                           const std::string& doc, const options& o) {
    // No `read` is set because every word is acceptable as a string; the handler sees it when the
    // update is applied.
    return create<unit>(name, doc, Arg<unit>{[f](unit u, const std::string& s) {
                            f(s);
                            return u;
                        }},
                        o);
}

Flag::t<unit> Flag::int_(const std::string& name, std::function<void(int64_t)> f,
                         const std::string& doc, const options& o) {
    return gen<int64_t>(parse_int, name, std::move(f), doc, o);
}
Flag::t<unit> Flag::float_(const std::string& name, std::function<void(double)> f,
                           const std::string& doc, const options& o) {
    return gen<double>(parse_float, name, std::move(f), doc, o);
}
Flag::t<unit> Flag::bool_(const std::string& name, std::function<void(bool)> f,
                          const std::string& doc, const options& o) {
    return gen<bool>(parse_bool, name, std::move(f), doc, o);
}

namespace {
// Serves as the reader where the typed word is already the value, and as the identity for
// `maybe_dashify`.
std::string same(const std::string& s) {
    return s;
}
}  // namespace

// The setters below share the cell with the caller and must not be given a null one. An absent
// flag leaves the cell's value alone, and the last occurrence wins. Nothing here restores the cell
// between runs.
Flag::t<unit> Flag::set_string(const std::string& name, std::shared_ptr<std::string> cell,
                               const std::string& doc, const options& o) {
    return set_gen<std::string>(same, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_int(const std::string& name, std::shared_ptr<int64_t> cell,
                            const std::string& doc, const options& o) {
    return set_gen<int64_t>(parse_int, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_float(const std::string& name, std::shared_ptr<double> cell,
                              const std::string& doc, const options& o) {
    return set_gen<double>(parse_float, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_date(const std::string& name, std::shared_ptr<plinth::Date::t> cell,
                             const std::string& doc, const options& o) {
    return set_gen<plinth::Date::t>(parse_date, name, std::move(cell), doc, o);
}
// With a cell that starts empty, the optional variants let the caller tell an absent flag from one
// given with an ordinary value.
Flag::t<unit> Flag::set_string_opt(const std::string& name,
                                   std::shared_ptr<std::optional<std::string>> cell,
                                   const std::string& doc, const options& o) {
    return set_gen_opt<std::string>(same, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_int_opt(const std::string& name,
                                std::shared_ptr<std::optional<int64_t>> cell,
                                const std::string& doc, const options& o) {
    return set_gen_opt<int64_t>(parse_int, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_float_opt(const std::string& name,
                                  std::shared_ptr<std::optional<double>> cell,
                                  const std::string& doc, const options& o) {
    return set_gen_opt<double>(parse_float, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set_date_opt(const std::string& name,
                                 std::shared_ptr<std::optional<plinth::Date::t>> cell,
                                 const std::string& doc, const options& o) {
    return set_gen_opt<plinth::Date::t>(parse_date, name, std::move(cell), doc, o);
}
Flag::t<unit> Flag::set(const std::string& name, std::shared_ptr<bool> cell, const std::string& doc,
                        const options& o) {
    return noarg(
        name, [cell] { *cell = true; }, doc, o);
}
Flag::t<unit> Flag::clear(const std::string& name, std::shared_ptr<bool> cell,
                          const std::string& doc, const options& o) {
    return noarg(
        name, [cell] { *cell = false; }, doc, o);
}

Flag::t<unit> Flag::of_arg(const std::string& key, const plinth::Plinth_arg::Spec::t& spec,
                           const std::string& doc) {
    namespace A = plinth::Plinth_arg::Spec;
    // `create` refuses underscores, so they are replaced first: -max_size becomes -max-size. No
    // dash is added in front; the key must bring its own.
    std::string name = key;
    std::replace(name.begin(), name.end(), '_', '-');
    return std::visit(
        [&](const auto& s) -> t<unit> {
            using K = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<K, A::Unit>) {
                return noarg(name, s.f, doc);
            } else if constexpr (std::is_same_v<K, A::Bool>) {
                return bool_(name, s.f, doc);
            } else if constexpr (std::is_same_v<K, A::Set>) {
                // The cell handle is captured by value because the flag can outlive `spec`.
                return noarg(
                    name, [c = s.cell] { *c = true; }, doc);
            } else if constexpr (std::is_same_v<K, A::Clear>) {
                return noarg(
                    name, [c = s.cell] { *c = false; }, doc);
            } else if constexpr (std::is_same_v<K, A::String>) {
                return string(name, s.f, doc);
            } else if constexpr (std::is_same_v<K, A::Set_string>) {
                return string(
                    name, [c = s.cell](const std::string& v) { *c = v; }, doc);
            } else if constexpr (std::is_same_v<K, A::Int>) {
                return int_(name, s.f, doc);
            } else if constexpr (std::is_same_v<K, A::Set_int>) {
                return int_(
                    name, [c = s.cell](int64_t v) { *c = v; }, doc);
            } else if constexpr (std::is_same_v<K, A::Float>) {
                return float_(name, s.f, doc);
            } else if constexpr (std::is_same_v<K, A::Set_float>) {
                return float_(
                    name, [c = s.cell](double v) { *c = v; }, doc);
            } else if constexpr (std::is_same_v<K, A::Symbol>) {
                detail::fail("Flag.of_arg: Arg.Symbol not supported");
            } else if constexpr (std::is_same_v<K, A::Rest>) {
                // `detail::fail` does not return, so the unsupported kinds need no flag to give
                // back.
                detail::fail("Flag.of_arg: Arg.Rest not supported");
            } else {
                // This last branch takes whatever kind is left, so a kind added to the variant
                // would end up here at run time rather than stop the build.
                detail::fail("Flag.of_arg: Arg.Tuple not supported");
            }
        },
        spec);
}

// Calls each update as soon as it is handed over instead of queuing it. Handlers therefore run
// during parsing, and a bad word later on the line does not undo what they did.
S::t<> Flag::to_spec_unit(const t<unit>& f) {
    return detail::to_spec_with<unit>([](const std::function<unit(unit)>& g) { g(unit{}); }, f);
}

// Joins the parameters in the given order; an empty vector gives a parser that accepts no flags.
S::t<> Flag::to_spec_units(const std::vector<t<unit>>& flags) {
    S::t<> s = S::empty();
    for (const t<unit>& f : flags) {
        s = s + to_spec_unit(f);
    }
    return s;
}

// Runs on `create0` with unit for both accumulator and result, and so inherits its refusal of
// anonymous words. `main` is called after the flag updates have been applied.
t create_no_accum0(const std::string& summary, const std::string& usage,
                   const std::vector<Flag::t<unit>>& flags, std::function<void()> main,
                   const create_options& o) {
    return create0<unit, unit>(
        summary, usage, [] { return unit{}; }, flags, [](unit u) { return u; },
        [main](unit) { main(); }, o);
}

t of_plinth_command(const plinth::Command::t& c) {
    return detail::of_basic({c, std::nullopt});
}

t group(const std::string& summary, const std::vector<std::pair<std::string, t>>& subcommands,
        plinth::Command::readme readme) {
    Group g{summary, std::move(readme), {}};
    for (const auto& [name, c] : subcommands) {
        assert_no_underscores(name);
        // `emplace` keeps the existing entry on a clash, and its false result is what reveals the
        // duplicate. The map sorts by name, so the order of `subcommands` is not kept.
        if (!g.subcommands.emplace(name, c).second) {
            detail::fail("multiple subcommands named " + name);
        }
    }
    return {std::make_shared<const node>(node{std::move(g)})};
}

std::string summary(const t& c) {
    if (const auto* g = std::get_if<Group>(&c.node->v)) {
        return g->summary;
    }
    // A node holds either a group or a basic command, so this access cannot fail once the group
    // case is ruled out. `c.node` must not be null.
    return plinth::Command::Deprecated::get_summary(std::get<Basic>(c.node->v).command);
}

std::function<std::string(const std::string&)> maybe_dashify(bool on) {
    if (!on) {
        return same;
    }
    return [](const std::string& s) {
        std::string out = s;
        // Starting at 1 leaves a leading underscore alone: _foo_bar becomes _foo-bar. An empty
        // word skips the loop and comes back empty.
        for (size_t i = 1; i < out.size(); ++i) {
            if (out[i] == '_') {
                out[i] = '-';
            }
        }
        return out;
    };
}

}  // namespace plinth_extended::Deprecated_command
