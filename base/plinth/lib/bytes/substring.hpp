#pragma once

// Views on a contiguous range of a base value: a base, a start position and a length. Making,
// narrowing and moving a view copies nothing; bytes are copied by the blits and by the
// operations that return a new string or byte buffer. `Substring` views a shared mutable
// string, `Bigsubstring` a byte buffer; both come from `Make_substring::F`.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth::Make_substring {

using blit_options = Bigstring::blit_options;

// The checked copies between strings and byte buffers.
namespace Blit {
// A destination range outside `dst` raises Invalid_argument "String.blit".
void string_string(std::string_view src, std::string& dst, blit_options o = {});
inline void bigstring_string(const Bigstring::t& src, std::string& dst, blit_options o = {}) {
    Bigstring::blit_bigstring_string(src, dst, o);
}
inline void string_bigstring(std::string_view src, Bigstring::t& dst, blit_options o = {}) {
    Bigstring::blit_string_bigstring(src, dst, o);
}
inline void bigstring_bigstring(const Bigstring::t& src, Bigstring::t& dst, blit_options o = {}) {
    Bigstring::blit(src, dst, o);
}
}  // namespace Blit

// The base of `Substring`: a string shared by every view on it.
struct String_base {
    using t = std::shared_ptr<std::string>;
    static t create(int64_t n) {
        return std::make_shared<std::string>(static_cast<size_t>(n), '\0');
    }
    static int64_t length(const t& b) { return static_cast<int64_t>(b->size()); }
    static void blit(const t& src, t& dst, blit_options o) { Blit::string_string(*src, *dst, o); }
    static void blit_to_string(const t& src, std::string& dst, blit_options o) {
        Blit::string_string(*src, dst, o);
    }
    static void blit_to_bigstring(const t& src, Bigstring::t& dst, blit_options o) {
        Blit::string_bigstring(*src, dst, o);
    }
    static void blit_from_string(std::string_view src, t& dst, blit_options o) {
        Blit::string_string(src, *dst, o);
    }
    static void blit_from_bigstring(const Bigstring::t& src, t& dst, blit_options o) {
        Blit::bigstring_string(src, *dst, o);
    }
    // A copy.
    static t of_bigstring(const Bigstring::t& b) {
        return std::make_shared<std::string>(Bigstring::to_string(b));
    }
    // The string itself.
    static t of_string(t s) { return s; }
};

// The base of `Bigsubstring`: a byte buffer.
struct Bigstring_base {
    using t = Bigstring::t;
    static t create(int64_t n) { return Bigstring::create(n); }
    static int64_t length(const t& b) { return b.length(); }
    static void blit(const t& src, t& dst, blit_options o) {
        Blit::bigstring_bigstring(src, dst, o);
    }
    static void blit_to_string(const t& src, std::string& dst, blit_options o) {
        Blit::bigstring_string(src, dst, o);
    }
    static void blit_to_bigstring(const t& src, Bigstring::t& dst, blit_options o) {
        Blit::bigstring_bigstring(src, dst, o);
    }
    static void blit_from_string(std::string_view src, t& dst, blit_options o) {
        Blit::string_bigstring(src, dst, o);
    }
    static void blit_from_bigstring(const Bigstring::t& src, t& dst, blit_options o) {
        Blit::bigstring_bigstring(src, dst, o);
    }
    // The buffer itself.
    static t of_bigstring(const Bigstring::t& b) { return b; }
    // A copy.
    static t of_string(std::string_view s) { return Bigstring::of_string(s); }
};

template <typename Base>
struct F {
    using base_t = typename Base::t;
    struct t {
        base_t base;
        int64_t pos = 0;
        int64_t length = 0;
    };

    static const base_t& base(const t& s) { return s.base; }
    static int64_t pos(const t& s) { return s.pos; }
    static int64_t length(const t& s) { return s.length; }

    // Checks the range with `get_pos_len_exn`.
    static t create(const base_t& b, Bigstring::pos_len r = {}) {
        auto [pos, len] = Ordered_collection_common::get_pos_len_exn(Base::length(b), r);
        return t{b, pos, len};
    }

    static void blit_to_string(const t& s, std::string& dst, int64_t dst_pos) {
        Base::blit_to_string(s.base, dst, {s.pos, s.length, dst_pos});
    }
    static void blit_to_bigstring(const t& s, Bigstring::t& dst, int64_t dst_pos) {
        Base::blit_to_bigstring(s.base, dst, {s.pos, s.length, dst_pos});
    }
    // Copies `len` bytes of `src` from `src_pos` over the view's first `len` bytes.
    static void blit_from_string(t& s, std::string_view src, int64_t src_pos, int64_t len) {
        check_blit_from("string", s, len);
        Base::blit_from_string(src, s.base, {src_pos, len, s.pos});
    }
    static void blit_from_bigstring(t& s, const Bigstring::t& src, int64_t src_pos, int64_t len) {
        check_blit_from("bigstring", s, len);
        Base::blit_from_bigstring(src, s.base, {src_pos, len, s.pos});
    }

    static t concat(const std::vector<t>& l) {
        base_t dst = concat_gen(l, Base::create, blit_to_base);
        return t{dst, 0, Base::length(dst)};
    }
    static std::string concat_string(const std::vector<t>& l) {
        return concat_gen(l, new_string, blit_to_string);
    }
    static Bigstring::t concat_bigstring(const std::vector<t>& l) {
        return concat_gen(l, Bigstring_base::create, blit_to_bigstring);
    }

    static t of_bigstring(const Bigstring::t& b) { return of_base(Base::of_bigstring(b)); }
    template <typename S>
    static t of_string(S&& s) {
        return of_base(Base::of_string(std::forward<S>(s)));
    }
    static Bigstring::t to_bigstring(const t& s) {
        return make(s, Bigstring_base::create, blit_to_bigstring);
    }
    static std::string to_string(const t& s) { return make(s, new_string, blit_to_string); }

    static t drop_prefix(const t& s, int64_t n) {
        check_count("Substring.drop_prefix", s, n);
        return t{s.base, wrapping_add(s.pos, n), wrapping_sub(s.length, n)};
    }
    static t drop_suffix(const t& s, int64_t n) {
        check_count("Substring.drop_suffix", s, n);
        return t{s.base, s.pos, wrapping_sub(s.length, n)};
    }
    static t prefix(const t& s, int64_t n) {
        check_count("Substring.prefix", s, n);
        return t{s.base, s.pos, n};
    }
    static t suffix(const t& s, int64_t n) {
        check_count("Substring.suffix", s, n);
        return t{s.base, wrapping_sub(wrapping_add(s.pos, s.length), n), n};
    }

private:
    // A negative count may take a view past the integers. The difference then wraps round, and
    // the view's length comes out negative, which every copy through it refuses.
    static int64_t wrapping_add(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    }
    static int64_t wrapping_sub(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    }
    static std::string new_string(int64_t n) { return std::string(static_cast<size_t>(n), '\0'); }
    static void blit_to_base(const t& s, base_t& dst, int64_t dst_pos) {
        Base::blit(s.base, dst, {s.pos, s.length, dst_pos});
    }
    static t of_base(base_t b) {
        int64_t n = Base::length(b);
        return t{std::move(b), 0, n};
    }
    static void check_count(const char* name, const t& s, int64_t n) {
        if (n > s.length) {
            throw parenlib::Failure(name);
        }
    }
    static void check_blit_from(const char* kind, const t& s, int64_t len) {
        if (len > s.length) {
            Plinth_printf::failwithf("Substring.blit_from_%s len > substring length : %d > %d",
                                     kind, len, s.length);
        }
    }
    template <typename Create, typename Blit_to>
    static auto concat_gen(const std::vector<t>& l, Create create, Blit_to blit_to) {
        // Lengths that add past the integers ask for an allocation that cannot be made.
        int64_t total = 0;
        for (const t& s : l) {
            if (__builtin_add_overflow(total, s.length, &total)) {
                throw std::bad_alloc();
            }
        }
        auto dst = create(total);
        int64_t offset = 0;
        for (const t& s : l) {
            blit_to(s, dst, offset);
            offset += s.length;
        }
        return dst;
    }
    template <typename Create, typename Blit_to>
    static auto make(const t& s, Create create, Blit_to blit_to) {
        auto dst = create(s.length);
        blit_to(s, dst, 0);
        return dst;
    }
};

}  // namespace plinth::Make_substring

namespace plinth {
using Substring = Make_substring::F<Make_substring::String_base>;
using Bigsubstring = Make_substring::F<Make_substring::Bigstring_base>;
}  // namespace plinth
