/*
 * Each kit allocates a shared cell that its flag callbacks fill during parsing and that `get` and
 * `is_set` read afterwards, so a kit is to be read only once the command line has been parsed.
 * `create`, `create_many` and `choose` build their raw flags through `storing`; the optional kits
 * first wrap their specs with `present`. Nothing clears a cell, so values from one parse stay in
 * the kit.
 */
#pragma once

// Flag kits: a flag (or a set of mutually exclusive flags) whose value is read back through a
// getter, with the presence rules checked at parse time or when the value is read. Names are
// given without the leading dash, which the kit adds.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth_extended::Deprecated_command::Flags_ext {

// Copying a kit copies the functions but not the cell behind them, so all copies see the same
// parsed value.
template <typename T>
struct t {
    std::vector<Flag::t<unit>> flag;
    // Can fail, for instance when a required flag was not given.
    std::function<T()> get;
    // Tells whether a value came from the command line; a default does not count.
    std::function<bool()> is_set;
};

// The value taken when the flag is present, or the parser of its argument.
template <typename T>
struct No_arg {
    T value;
};
template <typename T>
struct With_arg {
    std::function<T(const std::string&)> parse;
};
template <typename T>
using spec = std::variant<No_arg<T>, With_arg<T>>;
template <typename T>
bool is_no_arg(const spec<T>& s) {
    return std::holds_alternative<No_arg<T>>(s);
}

// A default and its text for the documentation.
template <typename T>
using default_ = std::optional<std::pair<T, std::function<std::string(const T&)>>>;

template <typename T>
std::vector<Flag::t<unit>> flag(const t<T>& k) {
    return k.flag;
}
template <typename T>
T get(const t<T>& k) {
    return k.get();
}
template <typename T>
bool is_set(const t<T>& k) {
    return k.is_set();
}

// ---- implementation and the kits ----

namespace detail {
using plinth::Plinth_printf::failwithf;
// Turns a spec into a raw flag that hands its value to `store`. The parser of an argument runs
// inside the flag's callback, so a word it rejects fails there, even if `get` is never called.
template <typename T>
Flag::t<unit> storing(const std::string& name, const std::string& doc, const spec<T>& s,
                      std::function<void(T)> store) {
    if (const auto* n = std::get_if<No_arg<T>>(&s)) {
        return Flag::noarg(
            name, [store, v = n->value] { store(v); }, doc);
    }
    return Flag::string(
        name, [store, p = std::get<With_arg<T>>(s).parse](const std::string& w) { store(p(w)); },
        doc);
}
}  // namespace detail

// A flag with an argument and a default is documented with "(default=X)", one without a default
// with "(required)"; a no-argument flag with a default keeps `doc` unchanged, since its presence
// is the only choice.
template <typename T>
t<T> create(const std::string& name, const std::string& doc, const spec<T>& s,
            const default_<T>& d = std::nullopt) {
    const std::string dashed = "-" + name;
    std::string documented = doc;
    if (d && !is_no_arg(s)) {
        documented = doc + " (default=" + d->second(d->first) + ")";
    } else if (!d) {
        // Without a default such a flag would have to be given every time and could yield only one
        // value, so it is rejected when the kit is built, before any parsing.
        if (is_no_arg(s)) {
            detail::failwithf(
                "Flags_ext: Flag %s is a no_arg flag without a default (doesn't make sense)",
                dashed);
        }
        documented = doc + " (required)";
    }
    auto cell = std::make_shared<std::optional<T>>();
    Flag::t<unit> f = detail::storing<T>(dashed, documented, s, [cell, dashed](T v) {
        // A filled cell also records that the flag was seen; a second occurrence fails instead of
        // overwriting the first.
        if (*cell) {
            detail::failwithf("Flag %s should only be specified once", dashed);
        }
        *cell = std::move(v);
    });
    std::optional<T> fallback;
    if (d) {
        fallback = d->first;
    }
    return {{f},
            [cell, fallback, dashed]() -> T {
                // A given value wins over the default. A missing required flag is noticed only
                // here, so a caller that never calls `get` gets no error for it.
                if (*cell) {
                    return **cell;
                }
                if (fallback) {
                    return *fallback;
                }
                detail::failwithf("Required argument %s was not specified", dashed);
            },
            [cell] { return cell->has_value(); }};
}

namespace detail {
// Lifts a spec of T to one of optional T, so that an empty inner optional is left to stand for an
// absent flag.
template <typename T>
spec<std::optional<T>> present(const spec<T>& s) {
    if (const auto* n = std::get_if<No_arg<T>>(&s)) {
        return No_arg<std::optional<T>>{n->value};
    }
    return With_arg<std::optional<T>>{
        [p = std::get<With_arg<T>>(s).parse](const std::string& w) -> std::optional<T> {
            return p(w);
        }};
}
}  // namespace detail

template <typename T>
t<std::optional<T>> create_optional(const std::string& name, const std::string& doc,
                                    const spec<T>& s) {
    // The default is present but holds an empty optional, so `get` returns nullopt for an absent
    // flag instead of failing. For a flag with an argument, `create` would also add
    // "(default=none)" to the text.
    t<std::optional<T>> k = create<std::optional<T>>(
        name, doc + " (optional)", detail::present(s),
        std::pair<std::optional<T>, std::function<std::string(const std::optional<T>&)>>{
            std::nullopt, [](const std::optional<T>&) { return std::string("none"); }});
    // The documentation stays "DOC (optional)".
    k.flag[0].doc = doc + " (optional)";
    return k;
}

// Yields true when the flag is given and false otherwise; as it rests on `create`, giving it twice
// fails.
t<bool> create_set(const std::string& name, const std::string& doc);

template <typename T>
t<std::vector<T>> create_many(const std::string& name, const std::string& doc, const spec<T>& s,
                              bool at_least_one = false) {
    const std::string dashed = "-" + name;
    // In command-line order, so an occurrence appends; `get` reverses.
    auto cell = std::make_shared<std::vector<T>>();
    Flag::t<unit> f =
        detail::storing<T>(dashed, doc + " (" + (at_least_one ? "1" : "0") + " or more)", s,
                           [cell](T v) { cell->push_back(std::move(v)); });
    return {{f},
            [cell, at_least_one, dashed] {
                // Checked when the value is read, not during the parse.
                if (at_least_one && cell->empty()) {
                    detail::failwithf("Flag %s must be specified at least once", dashed);
                }
                // With `-x 1 -x 2` the cell holds {1, 2} and the result is {2, 1}: the last
                // occurrence comes first.
                return std::vector<T>(cell->rbegin(), cell->rend());
            },
            [cell] { return !cell->empty(); }};
}

// The name is used as it stands: unlike the other kits, this one adds no dash.
t<std::optional<std::vector<std::string>>> create_rest(const std::string& doc,
                                                       const std::string& name = "--");

// One value from several mutually exclusive flags: (name, documentation, how its value is read).
template <typename T>
using choice = std::tuple<std::string, std::string, spec<T>>;

namespace detail {
// "head MARKER tail SUFFIX", the marker "(OR) " on every choice after the first.
std::string choice_doc(const std::string& doc, bool first, const std::string& suffix);

// Backs both choice kits. The flags share one cell, so a second value fails whether it comes from
// another choice or from the same flag repeated. An empty `fallback` makes one of the flags
// mandatory, which is enforced in `get`.
template <typename T>
t<T> choose(const std::vector<choice<T>>& choices, std::optional<T> fallback,
            const std::string& suffix) {
    std::string names;
    for (const auto& c : choices) {
        // Choices "a" and "b" give "-a,-b", the list shown in both error messages.
        names += (names.empty() ? "-" : ",-") + std::get<0>(c);
    }
    auto cell = std::make_shared<std::optional<T>>();
    std::vector<Flag::t<unit>> flags;
    bool first = true;
    for (const auto& [name, doc, s] : choices) {
        flags.push_back(
            storing<T>("-" + name, choice_doc(doc, first, suffix), s, [cell, names](T v) {
                if (*cell) {
                    failwithf("Only one of  %s can be specified.", names);
                }
                *cell = std::move(v);
            }));
        first = false;
    }
    return {flags,
            [cell, fallback, names]() -> T {
                if (*cell) {
                    return **cell;
                }
                if (fallback) {
                    return *fallback;
                }
                failwithf("At least one of %s must be specified", names);
            },
            [cell] { return cell->has_value(); }};
}
}  // namespace detail

// The default belongs to the whole set, yet its text is appended to the documentation of each
// choice.
template <typename T>
t<T> create_choice(const std::vector<choice<T>>& choices, const default_<T>& d = std::nullopt) {
    std::optional<T> fallback;
    std::string suffix;
    if (d) {
        fallback = d->first;
        suffix = " (default=" + d->second(d->first) + ")";
    }
    return detail::choose<T>(choices, fallback, suffix);
}

template <typename T>
t<std::optional<T>> create_choice_optional(const std::vector<choice<T>>& choices) {
    std::vector<choice<std::optional<T>>> wrapped;
    for (const auto& [name, doc, s] : choices) {
        wrapped.emplace_back(name, doc, detail::present(s));
    }
    // The fallback must be a present outer optional around an empty inner one. A plain nullopt
    // would mean "no fallback", and `get` would then fail when none of the flags is given.
    return detail::choose<std::optional<T>>(
        wrapped, std::optional<std::optional<T>>(std::in_place, std::nullopt), " (optional)");
}

}  // namespace plinth_extended::Deprecated_command::Flags_ext
