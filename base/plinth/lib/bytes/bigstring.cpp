#include "base/plinth/lib/bytes/bigstring.hpp"

#include <cassert>
#include <cerrno>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/conv/conv_vec.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Bigstring {

namespace {

constexpr int64_t int63_min = -(int64_t{1} << 62);
constexpr int64_t int63_max = (int64_t{1} << 62) - 1;

// "<loc>: <what> < 0" or "<loc>: pos (p) + len (l) > total_len (n)".
// Requires: len >= 0.
void check_pos(std::string_view loc, std::string_view what, int64_t pos, int64_t len,
               int64_t total) {
    assert(len >= 0);
    if (pos < 0) {
        Plinth_printf::invalid_argf("%s: %s < 0", loc, what);
    }
    if (pos > total - len) {
        Plinth_printf::invalid_argf("%s: pos (%d) + len (%d) > total_len (%d)", loc, pos, len,
                                    total);
    }
}

// Resolves and checks a blit's two ranges; returns (src_pos, len).
std::pair<int64_t, int64_t> blit_range(std::string_view loc, int64_t src_length, int64_t dst_length,
                                       const blit_options& o) {
    auto [src_pos, len] =
        Ordered_collection_common::get_pos_len_exn(src_length, {o.src_pos, o.src_len});
    check_pos(loc, "src_pos", src_pos, len, src_length);
    check_pos(loc, "dst_pos", o.dst_pos, len, dst_length);
    return {src_pos, len};
}

// The length from `pos` to the end of `total` bytes. A position so far below 0 that the
// difference leaves the integers wraps round to a negative length, which the checks or the
// allocation refuse like any other.
int64_t rest(int64_t total, int64_t pos) {
    return static_cast<int64_t>(static_cast<uint64_t>(total) - static_cast<uint64_t>(pos));
}

// A copy's source range, checked as its blit will check it, before the allocation that its
// length sizes: a range past the source asks for no memory. A negative length is left to the
// allocation, which refuses it.
void check_source(std::string_view loc, int64_t src_length, int64_t pos, int64_t len) {
    if (len >= 0) {
        blit_range(loc, src_length, len, {.src_pos = pos, .src_len = len});
    }
}

void unmap(unsigned char* base, int64_t size) {
    ::munmap(base, static_cast<size_t>(size));
}

[[noreturn]] void raise_sys_error() {
    throw parenlib::Sys_error(std::strerror(errno));
}

}  // namespace

int64_t detail::checked_int63(uint64_t v) {
    auto x = static_cast<int64_t>(v);
    if (x < int63_min || x > int63_max) {
        throw parenlib::Failure("unsafe_read_int64_t: value cannot be represented unboxed!");
    }
    return x;
}

t create(int64_t size, create_options) {
    return t::allocate(size);
}

char get(const t& b, int64_t i) {
    if (i < 0 || i >= b.length()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    return static_cast<char>(b.get(i));
}

void set(t& b, int64_t i, char c) {
    if (i < 0 || i >= b.length()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    b.set(i, static_cast<unsigned char>(c));
}

void check_args(std::string_view loc, int64_t pos, int64_t len, const t& b) {
    if (pos < 0) {
        Plinth_printf::invalid_argf("%s: pos < 0", loc);
    }
    if (len < 0) {
        Plinth_printf::invalid_argf("%s: len < 0", loc);
    }
    if (b.length() - pos < len) {
        Plinth_printf::invalid_argf("Bigstring.%s: length(bstr) < pos + len", loc);
    }
}

int64_t get_opt_len(const t& b, int64_t pos, std::optional<int64_t> len) {
    return len ? *len : rest(b.length(), pos);
}

std::pair<int64_t, int64_t> checked_range(std::string_view loc, const t& b, pos_len r) {
    int64_t pos = r.pos.value_or(0);
    int64_t len = get_opt_len(b, pos, r.len);
    check_args(loc, pos, len, b);
    return {pos, len};
}

t sub(const t& b, pos_len r) {
    int64_t pos = r.pos.value_or(0);
    int64_t len = get_opt_len(b, pos, r.len);
    check_source("blit", b.length(), pos, len);
    t dst = create(len);
    blit(b, dst, {.src_pos = pos, .src_len = len});
    return dst;
}

t sub_shared(const t& b, pos_len r) {
    int64_t pos = r.pos.value_or(0);
    int64_t len = get_opt_len(b, pos, r.len);
    if (pos < 0 || len < 0 || pos > b.length() - len) {
        throw parenlib::Invalid_argument("Bigarray.sub: bad sub-array");
    }
    return b.share(pos, len);
}

void blit(const t& src, t& dst, blit_options o) {
    auto [src_pos, len] = blit_range("blit", src.length(), dst.length(), o);
    if (len > 0) {
        std::memmove(dst.data() + o.dst_pos, src.data() + src_pos, static_cast<size_t>(len));
    }
}

// The source may view the destination's own bytes, so these copies may overlap too.
void blit_string_bigstring(std::string_view src, t& dst, blit_options o) {
    auto [src_pos, len] =
        blit_range("blit_string_bigstring", static_cast<int64_t>(src.size()), dst.length(), o);
    if (len > 0) {
        std::memmove(dst.data() + o.dst_pos, src.data() + src_pos, static_cast<size_t>(len));
    }
}

void blit_bigstring_string(const t& src, std::string& dst, blit_options o) {
    auto [src_pos, len] =
        blit_range("blit_bigstring_string", src.length(), static_cast<int64_t>(dst.size()), o);
    if (len > 0) {
        std::memmove(dst.data() + o.dst_pos, src.data() + src_pos, static_cast<size_t>(len));
    }
}

t of_string(std::string_view s, pos_len r) {
    int64_t pos = r.pos.value_or(0);
    int64_t len = r.len ? *r.len : rest(static_cast<int64_t>(s.size()), pos);
    check_source("blit_string_bigstring", static_cast<int64_t>(s.size()), pos, len);
    t dst = create(len);
    blit_string_bigstring(s, dst, {.src_pos = pos, .src_len = len});
    return dst;
}

std::string to_string(const t& b, pos_len r) {
    auto [pos, len] = checked_range("to_string", b, r);
    return parenlib::Bigstring::sub_string(b, pos, len);
}

std::optional<int64_t> find(char c, const t& b, pos_len r) {
    auto [pos, len] = checked_range("find", b, r);
    if (len == 0) {
        return std::nullopt;
    }
    const auto* start = b.data();
    const void* hit =
        std::memchr(start + pos, static_cast<unsigned char>(c), static_cast<size_t>(len));
    if (hit == nullptr) {
        return std::nullopt;
    }
    return static_cast<const unsigned char*>(hit) - start;
}

void destroy(t& b) {
    b.destroy();
}

t map_file(bool shared, Plinth_unix::File_descr::t fd, int64_t n) {
    if (n < -1) {
        throw parenlib::Invalid_argument("Bigarray.create: negative dimension");
    }
    int raw = Plinth_unix::File_descr::to_int(fd);
    int64_t file_size = Plinth_unix::Stubs::fstat(fd).st_size;
    if (n == -1) {
        n = file_size;
    } else if (file_size < n) {
        // Extends the file without moving the descriptor's position.
        const char zero = 0;
        if (::pwrite(raw, &zero, 1, static_cast<off_t>(n - 1)) != 1) {
            raise_sys_error();
        }
    }
    if (n == 0) {
        return t::allocate(0);
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(n), PROT_READ | PROT_WRITE,
                     shared ? MAP_SHARED : MAP_PRIVATE, raw, 0);
    if (p == MAP_FAILED) {
        raise_sys_error();
    }
    return t::adopt(static_cast<unsigned char*>(p), n, unmap, true);
}

parenlib::Sexp::t sexp_of_t(const t& b) {
    return parenlib::Conv::sexp_of_bigstring(b);
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::Conv::bigstring_of_sexp(s);
}

void detail::init() {
    parenlib::Exn_magic::register2<IOError>(
        "bigstring.IOError", parenlib::Conv::sexp_of_int,
        [](const std::exception_ptr& e) { return parenlib::Conv::sexp_of_exn(e); });
    // Allocations of this size and more get mappings of their own, which go back to the
    // system when freed.
    ::mallopt(M_MMAP_THRESHOLD, 131072);
}

}  // namespace plinth::Bigstring
