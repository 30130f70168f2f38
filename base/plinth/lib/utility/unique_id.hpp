#pragma once

// Id kinds: each kind hands out 0, 1, 2, ... from its own process-wide counter, safely across
// threads. A kind is an instantiation of `Int` (or `Int63`) with a tag type of its own; ids
// are plain integers, and a kind offers the integer's comparison group, its hashing group with
// the binary forms of tables and hash sets, and its converters.

#include <atomic>
#include <cstdint>
#include <string>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Unique_id {

// Claims the counter's current value, storing its successor with one compare-and-set; the
// successor is computed outside it, and a lost race starts again.
template <typename Succ>
int64_t race_free_create_loop(std::atomic<int64_t>& cell, Succ&& succ) {
    int64_t x = cell.load(std::memory_order_relaxed);
    while (!cell.compare_exchange_weak(x, succ(x), std::memory_order_relaxed)) {
    }
    return x;
}

template <typename Tag>
struct Int : Comparable::Make<plinth::Int::description>,
             Hashable::Make_binable<plinth::Int::description> {
    using t = int64_t;
    using Comparable::Make<plinth::Int::description>::compare;
    static t create() {
        // Wraps as 63-bit integer addition does.
        return race_free_create_loop(counter(), [](int64_t x) {
            uint64_t next = (static_cast<uint64_t>(x) + 1) << 1;
            return static_cast<int64_t>(next) >> 1;
        });
    }
    static t of_int(int64_t i) noexcept { return i; }
    static int64_t to_int(t id) noexcept { return id; }
    static std::string to_string(t id) { return std::to_string(id); }
    static t of_string(std::string_view s) { return parenlib::Conv::int_of_string(s); }
    static parenlib::Sexp::t sexp_of_t(t id) { return parenlib::Conv::sexp_of_int(id); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    using Bin_io = plinth::Int::Bin_io;

private:
    static std::atomic<int64_t>& counter() {
        static std::atomic<int64_t> c{0};
        return c;
    }
};

// On this platform the same as `Int`.
template <typename Tag>
using Int63 = Int<Tag>;

}  // namespace plinth::Unique_id
