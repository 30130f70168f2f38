#pragma once

// Key descriptions shared by the container tests, and the shared helpers.

#include <cstdint>
#include <string>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/test/call_trap.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::test {

// Integer keys with the structural hash.
struct Int_key {
    using t = int64_t;
    static int compare(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int64_t hash(int64_t k) { return Hash::hash_value(k); }
    static parenlib::Sexp::t sexp_of_t(int64_t k) {
        return parenlib::Sexp::atom(std::to_string(k));
    }
    static int64_t t_of_sexp(const parenlib::Sexp::t& s) { return std::stoll(s.text()); }
};

// Integer keys that all land in one bucket.
struct Constant_hash_key : Int_key {
    static int64_t hash(int64_t) { return 7; }
};

// Integer keys whose hash is negative for key -1.
struct Negative_hash_key : Int_key {
    static int64_t hash(int64_t k) { return k == -1 ? -1 : k; }
};

// The trap that `fragile` values tick at every copy and move.
inline call_trap fragile_trap;
struct fragile {
    int v;
    explicit fragile(int x) : v(x) {}
    fragile(const fragile& o) : v(o.v) { fragile_trap.tick(); }
    fragile(fragile&& o) : v(o.v) { fragile_trap.tick(); }  // NOLINT: a move that may raise
    fragile& operator=(const fragile&) = default;
    fragile& operator=(fragile&&) = default;
};

// The trap that `Trapped_key` ticks at every hash and comparison.
inline call_trap key_trap;
// Integer keys all in one bucket, whose hash and comparison may raise (`key_trap`).
struct Trapped_key : Int_key {
    static int compare(int64_t a, int64_t b) {
        key_trap.tick();
        return Int_key::compare(a, b);
    }
    static int64_t hash(int64_t) {
        key_trap.tick();
        return 7;
    }
};

// String keys with the structural hash.
struct String_key {
    using t = std::string;
    static int compare(const t& a, const t& b) { return a.compare(b); }
    static int64_t hash(const t& k) { return Hash::hash_value(k); }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return parenlib::Sexp::atom(k); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return s.text(); }
};

// String keys that all land in one bucket.
struct Constant_hash_string_key : String_key {
    static int64_t hash(const t&) { return 7; }
};

inline parenlib::Sexp::t sexp_of_int(int64_t k) {
    return Int_key::sexp_of_t(k);
}
inline int64_t int_of_sexp(const parenlib::Sexp::t& s) {
    return Int_key::t_of_sexp(s);
}
inline parenlib::Sexp::t sexp_of_string(const std::string& s) {
    return parenlib::Sexp::atom(s);
}

}  // namespace plinth::test
