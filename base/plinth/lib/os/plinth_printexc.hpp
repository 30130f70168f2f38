#pragma once

// The base library's exception-printing module. Its printing operations do nothing and return
// a marker, so that code uses the S-expression rendering of exceptions instead; it passes on
// the switch that records backtraces and the backtrace recorded last.

#include <string>

#include "base/plinth/lib/os/io/out_channel.hpp"

namespace plinth::Plinth_printexc {

enum class marker { Use_sexp_of_exn, Use_handle_uncaught };

template <typename A>
marker to_string(const A&) {
    return marker::Use_sexp_of_exn;
}
template <typename A>
marker print(const A&) {
    return marker::Use_sexp_of_exn;
}
// `catch`.
template <typename A, typename B>
marker catch_(const A&, const B&) {
    return marker::Use_handle_uncaught;
}

// Whether exceptions record the call stack when they are created.
void record_backtrace(bool on);
bool backtrace_status();

// The backtrace recorded by the exception created last on the calling thread (creation stands
// in for raising, which C++ cannot observe); empty when that one recorded none.
std::string get_backtrace();
// Writes `get_backtrace ()` on `c`.
void print_backtrace(const Out_channel::t& c);

}  // namespace plinth::Plinth_printexc
