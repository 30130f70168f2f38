/*
 * Builds the errors and the printed forms of unpack buffers and checks the positions of a live
 * one. Nothing here depends on the type of the values or of the partial state, which arrives
 * already converted to a Sexp. The error builders return an error that pairs a message with a
 * payload and its converter; the check throws a plain Failure, and a separate function raises such
 * a failure together with the printed buffer.
 */
#include "base/plinth/lib/bytes/unpack_buffer.hpp"

#include <algorithm>
#include <tuple>

#include "base/sexp/core/format.hpp"

namespace plinth::Unpack_one::detail {

using parenlib::Conv::sexp_of_int64;

// The length goes in twice, in the message and as the payload, so it prints as "negative element
// length -1" followed by -1.
Error::t negative_element_length(int64_t len) {
    return Info::create(parenlib::format("negative element length %d", len), len, sexp_of_int64);
}

Error::t element_length_exceeds(int64_t len, int64_t max) {
    return Info::create(parenlib::format("element length %d exceeds maximum %d", len, max), len,
                        sexp_of_int64);
}

// reached is where the reader stopped, which has to equal pos + len. For (18 17 2) it stopped at
// 18 and not at 19.
Error::t pos_ref_mismatch(int64_t reached, int64_t pos, int64_t len) {
    return Info::create(
        "pos_ref <> pos + len", std::make_tuple(reached, pos, len),
        [](const std::tuple<int64_t, int64_t, int64_t>& v) {
            auto [a, b, c] = v;
            return parenlib::Sexp::list({sexp_of_int64(a), sexp_of_int64(b), sexp_of_int64(c)});
        });
}

}  // namespace plinth::Unpack_one::detail

namespace plinth::Unpack_buffer {

bool debug = false;

namespace detail {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {
parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}
parenlib::Sexp::t state(const char* name, parenlib::Sexp::t v) {
    return list({field("state", list({atom(name), std::move(v)}))});
}
}  // namespace

parenlib::Sexp::t sexp_of_alive(parenlib::Sexp::t partial_unpack, const Bigstring::t& buf,
                                int64_t pos, int64_t len) {
    // Only the unconsumed bytes mean anything: the others were consumed already or never
    // written. Clamped, and the positions written in 64 bits, so that a buffer failing its
    // invariant still prints.
    int64_t size = Bigstring::length(buf);
    // The start is clamped first so that size - from cannot be negative, as std::clamp needs a low
    // bound no greater than the high one. With size 2, pos 1 and len 5, from is 1 and shown is 1.
    int64_t from = std::clamp<int64_t>(pos, 0, size);
    int64_t shown = std::clamp<int64_t>(len, 0, size - from);
    return state("Alive", list({field("partial_unpack", std::move(partial_unpack)),
                                field("unpack_one", atom("<opaque>")),
                                field("buf", Bigstring::sexp_of_t(Bigstring::sub_shared(
                                                 buf, {.pos = from, .len = shown}))),
                                field("pos", parenlib::Conv::sexp_of_int64(pos)),
                                field("len", parenlib::Conv::sexp_of_int64(len))}));
}

parenlib::Sexp::t sexp_of_dead(const Error::t& e) {
    return state("Dead", Error::sexp_of_t(e));
}

// Throws at the first rule broken, and the order matters: the last test relies on pos being
// non-negative.
void check_alive(int64_t pos, int64_t len, int64_t buf_length) {
    if (pos < 0) {
        throw parenlib::Failure("pos >= 0");
    }
    if (len < 0) {
        throw parenlib::Failure("len >= 0");
    }
    if (len == 0 && pos != 0) {
        throw parenlib::Failure("len = 0 implies pos = 0");
    }
    // Subtracting cannot overflow once pos is known to be non-negative, whereas pos + len could
    // pass the largest integer.
    if (len > buf_length - pos) {
        throw parenlib::Failure("pos + len <= length buf");
    }
}

void invariant_failed(const std::exception_ptr& e, parenlib::Sexp::t buffer) {
    Error::raise(Info::create("invariant failed", std::make_pair(e, std::move(buffer)),
                              [](const std::pair<std::exception_ptr, parenlib::Sexp::t>& v) {
                                  return list({parenlib::Conv::sexp_of_exn(v.first), v.second});
                              }));
}

// Takes an exception_ptr so that an exception of any type can be carried; a Failure with "boom"
// prints as (Failure boom) after the message.
Error::t unpack_error(const std::exception_ptr& e) {
    return Info::create("unpack error", e,
                        [](const std::exception_ptr& x) { return parenlib::Conv::sexp_of_exn(x); });
}

Error::t consumed_invalid_amount(int64_t n) {
    return Info::create("unpack consumed invalid amount", n, parenlib::Conv::sexp_of_int64);
}

Error::t partial_consumed_invalid_amount(int64_t n) {
    return Info::create("partial unpack consumed invalid amount", n, parenlib::Conv::sexp_of_int64);
}

// Tags the given error instead of replacing it, so its own message and payload still print inside.
Error::t invalid_data(const Error::t& e) {
    return Info::tag(e, "invalid data");
}

}  // namespace detail
}  // namespace plinth::Unpack_buffer
