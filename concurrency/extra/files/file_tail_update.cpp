/*
 * Renders tail updates, and the warnings and errors inside them, as short human text and as
 * S-expressions. Each renderer visits its variant with one lambda per alternative, and the update
 * renderers call the warning and error ones for the nested value. None of them keeps state. The
 * two forms differ in detail: the human text of a failed read or stat leaves out the exception,
 * which the S-expression includes.
 */
#include "concurrency/extra/files/file_tail_update.hpp"

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"

namespace nimbic::File_tail {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Merges several lambdas into one callable whose overloads `std::visit` selects by alternative. As
// no generic lambda is passed below, an alternative added to a variant without a lambda of its own
// stops the compilation.
template <typename... F>
struct overloaded : F... {
    using F::operator()...;
};
// Lets the compiler deduce the bases from the lambdas, whose types cannot be written out.
template <typename... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

namespace Error {
std::string to_string_hum(const t& e) {
    // Every lambda returns a pointer to a literal, the single result type that `std::visit`
    // requires; it becomes a `std::string` only on return.
    return std::visit(overloaded{[](const Read_failed&) { return "read failed"; },
                                 [](const Stat_failed&) { return "stat failed"; },
                                 [](const File_replaced&) { return "file replaced"; },
                                 [](const File_shrank&) { return "file shrank"; }},
                      e);
}
parenlib::Sexp::t sexp_of_t(const t& e) {
    using parenlib::Conv::sexp_of_exn;
    // Alternatives that carry an exception become two-element lists, the others bare atoms.
    return std::visit(overloaded{[](const Read_failed& x) {
                                     return list({atom("Read_failed"), sexp_of_exn(x.exn)});
                                 },
                                 [](const Stat_failed& x) {
                                     return list({atom("Stat_failed"), sexp_of_exn(x.exn)});
                                 },
                                 [](const File_replaced&) { return atom("File_replaced"); },
                                 [](const File_shrank&) { return atom("File_shrank"); }},
                      e);
}
}  // namespace Error

namespace Warning {
std::string to_string_hum(const t& w) {
    using plinth::Span::to_string;
    // The fixed texts are wrapped in `std::string` because all lambdas must return one type, and a
    // bare literal would give a pointer beside the formatted strings.
    return std::visit(overloaded{[](const Did_not_reach_eof_for& x) {
                                     return parenlib::format("did not reach EOF for %s",
                                                             to_string(x.span));
                                 },
                                 [](const Delayed_due_to_null_reads_for& x) {
                                     return parenlib::format("delayed due to null reads for %s",
                                                             to_string(x.span));
                                 },
                                 [](const Reached_eof&) { return std::string("reached EOF"); },
                                 [](const No_longer_delayed_due_to_null_reads&) {
                                     return std::string("no longer delayed due to null reads");
                                 }},
                      w);
}
parenlib::Sexp::t sexp_of_t(const t& w) {
    using plinth::Span::sexp_of_t;
    // The using declaration above hides this namespace's own `sexp_of_t`, so the calls below
    // convert the time span and do not recurse.
    return std::visit(
        overloaded{[](const Did_not_reach_eof_for& x) {
                       return list({atom("Did_not_reach_eof_for"), sexp_of_t(x.span)});
                   },
                   [](const Delayed_due_to_null_reads_for& x) {
                       return list({atom("Delayed_due_to_null_reads_for"), sexp_of_t(x.span)});
                   },
                   [](const Reached_eof&) { return atom("Reached_eof"); },
                   [](const No_longer_delayed_due_to_null_reads&) {
                       return atom("No_longer_delayed_due_to_null_reads");
                   }},
        w);
}
}  // namespace Warning

namespace Update {
// Data follows its prefix with no space and no escaping: "abc" gives "data:abc".
std::string to_string_hum(const t& u) {
    return std::visit(
        overloaded{[](const Data& x) { return "data:" + x.data; },
                   [](const Warning& x) {
                       // The call is qualified from `File_tail` because plain `Warning` here names
                       // the update's struct, not the namespace. For "a.log" this can give
                       // "warning: a.log reached EOF".
                       return parenlib::format("warning: %s %s", x.file,
                                               File_tail::Warning::to_string_hum(x.warning));
                   },
                   [](const Error& x) {
                       return parenlib::format("error: %s %s", x.file,
                                               File_tail::Error::to_string_hum(x.error));
                   }},
        u);
}
// Nested values keep their own form, so a shrunken "a.log" gives (Error a.log File_shrank).
parenlib::Sexp::t sexp_of_t(const t& u) {
    return std::visit(
        overloaded{
            [](const Data& x) {
                return list({atom("Data"), atom(x.data)});
            },
            [](const Warning& x) {
                return list(
                    {atom("Warning"), atom(x.file), File_tail::Warning::sexp_of_t(x.warning)});
            },
            [](const Error& x) {
                return list({atom("Error"), atom(x.file), File_tail::Error::sexp_of_t(x.error)});
            }},
        u);
}
}  // namespace Update

}  // namespace nimbic::File_tail
