/*
 * Supplies the parts of the circular buffer that don't depend on the element type: the failures
 * its templates raise and the s-expression form of its record. Elements pass through as raw
 * s-expressions, which the header's templates produce before writing and convert after reading.
 * Reading parses the fields first, then checks that they describe a usable ring.
 */
#include "base/plinth/extended/lib/containers/cbuffer.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Cbuffer::detail {

namespace {

// The elements stay unconverted here; the caller's converter handles them.
struct cbuffer_items {
    static parenlib::Sexp::t sexp_of(const std::vector<parenlib::Sexp::t>& v) {
        return parenlib::Sexp::list(v);
    }
    static std::vector<parenlib::Sexp::t> of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::list_of_sexp([](const parenlib::Sexp::t& x) { return x; }, s);
    }
};
struct cbuffer_item {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};

}  // namespace

// Both the writer and the reader below work from this one table, so renaming a field changes what
// is written and what is accepted alike.
constexpr auto describe(parenlib::tag<record_form>) {
    return parenlib::record<record_form>(
        "cbuffer.ml.t", parenlib::field("data", &record_form::data).conv<cbuffer_items>(),
        parenlib::field("start", &record_form::start),
        parenlib::field("length", &record_form::length),
        parenlib::field("never_shrink", &record_form::never_shrink),
        parenlib::field("dummy", &record_form::dummy).conv<cbuffer_item>());
}

void index_error(const char* name, int64_t i, int64_t length) {
    // On an empty buffer the upper bound printed is -1.
    throw parenlib::Invalid_argument(
        parenlib::format("Cbuffer.%s: index %i is not between 0 and %d", name, i, length - 1));
}

void too_big(int64_t length, int64_t half) {
    throw parenlib::Invalid_argument(
        parenlib::format("Cbuffer.shrink: buffer is too big (%d > %d)", length, half));
}

void empty_array() {
    throw parenlib::Invalid_argument("Cbuffer.of_array: empty array argument");
}

void bad_capacity(int64_t len, int64_t length) {
    // swap_array wants one slot even for an empty buffer, hence the floor of 1: len 0 with length
    // 0 reports that capacity 0 cannot hold 1 elements.
    throw parenlib::Invalid_argument(parenlib::format(
        "Cbuffer.swap_array: capacity %d cannot hold %d elements", len, length > 1 ? length : 1));
}

parenlib::Sexp::t sexp_of_record_form(const record_form& r) {
    return parenlib::derived_sexp_of(r);
}

record_form read_record_form(const parenlib::Sexp::t& s) {
    record_form r = parenlib::derived_of_sexp<record_form>(s);
    // Later accesses index the storage with these, so a record that breaks them is refused.
    auto capacity = static_cast<int64_t>(r.data.size());
    // Tested first, since with no slots the next check would refuse whatever start was given.
    if (capacity == 0) {
        parenlib::Conv::of_sexp_error("cbuffer.ml.t_of_sexp: empty data", s);
    }
    // The header's slot subtracts the capacity at most once, so start must lie inside: with
    // capacity 10, start 8 and index 5, 13 wraps to 3.
    if (r.start < 0 || r.start >= capacity) {
        parenlib::Conv::of_sexp_error("cbuffer.ml.t_of_sexp: start outside data", s);
    }
    // A length equal to the capacity passes: the ring is full, and the next add expands it.
    if (r.length < 0 || r.length > capacity) {
        parenlib::Conv::of_sexp_error("cbuffer.ml.t_of_sexp: length above capacity", s);
    }
    return r;
}

}  // namespace plinth_extended::Cbuffer::detail
