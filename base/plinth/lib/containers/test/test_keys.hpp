#pragma once

// Key descriptions shared by the container tests, and the shared helpers.

#include <cstdint>
#include <string>

#include "base/plinth/lib/containers/hash.hpp"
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
