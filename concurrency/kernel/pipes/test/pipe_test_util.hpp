/*
 * Turns the outcomes of pipe operations into short strings, so that a test can compare them with
 * literals. An overload of show for each result type does the printing, and state picks among them
 * by the type a deferred carries, adding a form for one not yet determined. contents looks at a
 * reader's buffer directly, so a check on it leaves the pipe as it was.
 */
#pragma once

// Helpers of the pipe tests: pipes of integers and the printed forms of read results.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::test {

using V = std::vector<int64_t>;
using Reader = Pipe::Reader::t<int64_t>;
using Writer = Pipe::Writer::t<int64_t>;

inline std::string show_batch(const Batch::t<int64_t>& b) {
    return mach(Batch::sexp_of_t(parenlib::Conv::sexp_of_int, b));
}
inline Batch::t<int64_t> batch(const V& xs) {
    return Batch::of_list(xs);
}
inline std::string show(const Pipe::read_batch_result<int64_t>& r) {
    // A batch of 1 and 2 prints as "Ok (1 2)"; whatever is not Ok falls through to "Eof".
    if (const auto* ok = std::get_if<Pipe::Ok<Batch::t<int64_t>>>(&r)) {
        return "Ok " + show_batch(ok->value);
    }
    return "Eof";
}
inline std::string show(const Pipe::read_result<int64_t>& r) {
    if (const auto* ok = std::get_if<Pipe::Ok<int64_t>>(&r)) {
        return "Ok " + std::to_string(ok->value);
    }
    return "Eof";
}
inline std::string show(const Pipe::read_now_result<int64_t>& r) {
    if (std::holds_alternative<Pipe::Nothing_available>(r)) {
        return "Nothing_available";
    }
    if (const auto* ok = std::get_if<Pipe::Ok<Batch::t<int64_t>>>(&r)) {
        return "Ok " + show_batch(ok->value);
    }
    return "Eof";
}
inline std::string show(const Pipe::read_exactly_result<int64_t>& r) {
    if (const auto* e = std::get_if<Pipe::Exactly<int64_t>>(&r)) {
        return "Exactly " + show_batch(e->values);
    }
    if (const auto* f = std::get_if<Pipe::Fewer<int64_t>>(&r)) {
        return "Fewer " + show_batch(f->values);
    }
    return "Eof";
}
inline std::string show(Pipe::availability a) {
    return a == Pipe::availability::Ok ? "Ok" : "Eof";
}
inline std::string show(Pipe::Flushed_result r) {
    return mach(Pipe::sexp_of_flushed_result(r));
}
inline std::string show(plinth::unit) {
    return "()";
}
// "pending" until determined.
template <typename T>
std::string state(const Deferred::t<T>& d) {
    // Ordinary lookup from a template sees only the show overloads declared above it, so one for a
    // further result type has to stand before this point.
    std::optional<T> v = Deferred::peek(d);
    return v ? show(*v) : "pending";
}
// The values left in a pipe, without taking them.
inline V contents(const Reader& r) {
    V out;
    // Goes through the pipe's own buffer rather than a read, so no value is consumed.
    plinth::Dequeue::iter([&](int64_t v) { out.push_back(v); }, r.p->buffer);
    return out;
}
inline std::string error_text(const plinth::Info::Exn& e) {
    return mach(plinth::Info::sexp_of_t(e.info()));
}

}  // namespace nimbic::test
