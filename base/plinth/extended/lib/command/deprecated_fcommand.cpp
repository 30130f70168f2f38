/*
 * Supplies the parts of typed command declarations that need no template: word parsers, flag kinds
 * that parse no value, the joining of usages, and the checks. A flag kind makes two closures over
 * one shared cell; the action fills it while the line is parsed, and the reader is called
 * afterwards. `cmd` runs the checks, on flag names when the command is built and on leftover words
 * when it is run.
 */
#include "base/plinth/extended/lib/command/deprecated_fcommand.hpp"

#include <set>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended::Deprecated_fcommand {

using plinth::Plinth_printf::failwithf;

parser<std::string> string() {
    return [](const std::string& w) { return w; };
}

// A failed conversion is left to `detail::parse_aux`, which calls the parser and adds the
// argument's name and the word to the message.
parser<int64_t> int_() {
    return [](const std::string& w) { return plinth::Int::of_string(w); };
}

parser<double> float_() {
    return [](const std::string& w) { return plinth::Float::of_string(w); };
}

parser<plinth::Date::t> date() {
    return [](const std::string& w) { return plinth::Date::of_string(w); };
}

parser<parenlib::Sexp::t> sexp() {
    return [](const std::string& w) { return parenlib::Sexp::of_string(w); };
}

flag_kind<presence> no_arg() {
    return [](const std::string&) {
        // Both closures own the cell, and each call of the kind makes a new one, so two flags
        // built from one kind do not share it.
        auto given = std::make_shared<bool>(false);
        Deprecated_command::Flag::action<unit> act =
            Deprecated_command::Flag::Noarg<unit>{[given](unit u) {
                *given = true;
                return u;
            }};
        std::function<presence()> read = [given] {
            return *given ? presence::Present : presence::Absent;
        };
        return std::pair{std::move(act), std::move(read)};
    };
}

flag_kind<bool> no_arg_bool() {
    return Flag::map([](presence p) { return p == presence::Present; }, no_arg());
}

flag_kind<std::optional<words>> capture_remaining_command_line() {
    return [](const std::string&) {
        // The optional tells a flag never given (no value) from one whose action received no words
        // (an empty list).
        auto cell = std::make_shared<std::optional<words>>();
        Deprecated_command::Flag::action<unit> act =
            Deprecated_command::Flag::Rest<unit>{[cell](unit u, const words& w) {
                *cell = w;
                return u;
            }};
        std::function<std::optional<words>()> read = [cell] { return *cell; };
        return std::pair{std::move(act), std::move(read)};
    };
}

usage detail::concat(const usage& a, const usage& b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    // Words are handed out from the left, so an optional part would take the word meant for a
    // later one: "[A]" then "B" is refused, while "A" then "[B]" gives "A [B]", which ends
    // optional.
    if (a->ends_optional) {
        failwithf("you may not specify any more anonymous arguments (e.g. %s) after optional "
                  "anonymous arguments (e.g. %s)",
                  b->text, a->text);
    }
    return usage_part{a->text + " " + b->text, b->ends_optional};
}

anons<unit> zero() {
    return {[](words w) { return std::pair{unit{}, std::move(w)}; }, std::nullopt};
}

void detail::parse_failure(const std::string& name, const std::string& word,
                           const std::exception_ptr& e) {
    // `parse_aux` has no return after this call, so `failwithf` has to throw.
    failwithf("failed to parse %s value %S -- %s", name, word, plinth::Exn::to_string(e));
}

void detail::check_unique_flag_names(const std::vector<Deprecated_command::Flag::t<unit>>& flags) {
    std::set<std::string> seen;
    for (const auto& f : flags) {
        if (!seen.insert(f.name).second) {
            failwithf("Duplicate flag name: %S", f.name);
        }
    }
}

// With a single `named` argument, the words x y z leave two, giving "2 too many anonymous
// arguments"; `cmd` checks this before the main function starts.
void detail::check_no_leftover(const words& rest) {
    if (!rest.empty()) {
        failwithf("%d too many anonymous arguments", rest.size());
    }
}

}  // namespace plinth_extended::Deprecated_fcommand
