/*
 * Supplies the parts of the queue that do not depend on the element type: the header's templates
 * call in here to parse the record form and to throw, and convert the elements themselves.
 */
#include "base/plinth/lib/utility/fqueue.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Fqueue {

namespace detail {

// The elements stay unconverted here; the caller's reader converts them.
struct items {
    static parenlib::Sexp::t sexp_of(const std::vector<parenlib::Sexp::t>& v) {
        return parenlib::Sexp::list(v);
    }
    static std::vector<parenlib::Sexp::t> of_sexp(const parenlib::Sexp::t& s) {
        // The identity converter leaves each element as the expression it was, for `t_of_sexp` to
        // convert later.
        return parenlib::Conv::list_of_sexp([](const parenlib::Sexp::t& x) { return x; }, s);
    }
};

constexpr auto describe(parenlib::tag<record_form>) {
    return parenlib::record<record_form>(
        location, parenlib::field("inlist", &record_form::inlist).conv<items>(),
        parenlib::field("outlist", &record_form::outlist).conv<items>(),
        parenlib::field("length", &record_form::length));
}

void bug(const char* text) {
    throw Common::Bug(text);
}

// `line` is the `__LINE__` of the failed check in `test_invariants`; it alone tells the three
// checks apart, and it moves when the header is edited.
void invariant_failed(int line) {
    throw parenlib::Assert_failure("fqueue", line, 0);
}

record_form read_record_form(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<record_form>(s);
}

}  // namespace detail

void register_exceptions() {
    parenlib::Conv::Exn_converter::add_auto<Empty>(
        [](const Empty&) { return parenlib::Sexp::atom("fqueue.ml.Empty"); });
}

}  // namespace plinth::Fqueue
