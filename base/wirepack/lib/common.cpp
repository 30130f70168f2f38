/*
 * Renders read-error codes as text or S-expressions, guards buffer positions, copies bytes between
 * buffers and strings after range checks, and throws the format's exceptions. Both renderings
 * start from one helper that splits a code into a constructor name and an optional type name, so
 * they cannot disagree on names. Each copy runs the same check first, and a failed check throws
 * before a byte moves. Registration ties the exception classes to printed names and reuses the
 * code rendering for those that carry a code.
 */
#include "base/wirepack/lib/common.hpp"

#include <array>
#include <cstring>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"

namespace wirepack::Nat0 {
// The result type is a plain alias of int64_t, so the compiler does not keep the rule n >= 0: a
// value that bypasses this call is unchecked. Zero passes.
t of_int(int64_t n) {
    if (n < 0) {
        throw parenlib::Failure("Wirepack.Nat0.of_int: n < 0");
    }
    return n;
}
}  // namespace wirepack::Nat0

namespace wirepack::Common {

namespace Read_error_code {
namespace {
// Indexed by the enumerator's value, so the order must match `constant`: value 2 is Int_overflow
// and entry 2 is "Int_overflow". A new enumerator needs its name at the same place and a larger
// array size.
constexpr std::array<std::string_view, 15> constant_names = {
    "Neg_int8",    "Int_code",        "Int_overflow",   "Nat0_code",      "Nat0_overflow",
    "Int32_code",  "Int64_code",      "Nativeint_code", "Unit_code",      "Bool_code",
    "Option_code", "String_too_long", "Variant_tag",    "Array_too_long", "Hashtbl_too_long"};
// Follows the alternatives of `t` after `constant`, which takes index 0; hence the index minus
// one: Variant has index 2 and its name is entry 1.
constexpr std::array<std::string_view, 6> named_prefixes = {
    "Sum_tag", "Variant", "Poly_rec_bound", "Variant_wrong_type", "Silly_type", "Empty_type"};

// (constructor name, type name or none) of a code.
std::pair<std::string_view, const std::string*> parts(const t& code) {
    // Handling the constants first also keeps index() - 1 below from wrapping around at index 0.
    if (const auto* c = std::get_if<constant>(&code)) {
        return {constant_names[static_cast<std::size_t>(*c)], nullptr};
    }
    // The pointer refers into `code`, so it must not outlive it. The visitor is compiled for every
    // alternative, `constant` included, which has no type_name; the compile-time branch covers
    // that one.
    const std::string* name = std::visit(
        [](const auto& x) -> const std::string* {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, constant>) {
                return nullptr;
            } else {
                return &x.type_name;
            }
        },
        code);
    return {named_prefixes[code.index() - 1], name};
}
}  // namespace

std::string to_string(const t& code) {
    auto [constructor, name] = parts(code);
    if (name == nullptr) {
        return std::string(constructor);
    }
    return std::string(constructor) + " / " + *name;
}

parenlib::Sexp::t sexp_of_t(const t& code) {
    auto [constructor, name] = parts(code);
    if (name == nullptr) {
        return parenlib::Sexp::atom(constructor);
    }
    return parenlib::Sexp::list({parenlib::Sexp::atom(constructor), parenlib::Sexp::atom(*name)});
}
}  // namespace Read_error_code

// Zero is accepted; the test comes first so that a negative size never reaches the buffer's
// constructor.
buf create_buf(int64_t n) {
    if (n < 0) {
        throw parenlib::Invalid_argument("Bigarray.create: negative dimension");
    }
    return buf(n);
}

// p is the position of a byte to access, so the length itself is refused: with 8 bytes, 7 passes
// and 8 throws.
void check_pos(const buf& b, pos p) {
    if (p >= b.length()) {
        raise_buffer_short();
    }
}

// next is the position just after a value, so it may equal the length: with 8 bytes, 8 passes and
// 9 throws.
void check_next(const buf& b, pos next) {
    if (next > b.length()) {
        raise_buffer_short();
    }
}

// The cell is only read; moving it past the value is left to the caller.
pos safe_get_pos(const buf& b, pos_ref p) {
    check_pos(b, p);
    return p;
}

namespace {
[[noreturn]] void blit_invalid(std::string_view loc, std::string_view what) {
    throw parenlib::Invalid_argument(parenlib::format("Wirepack.Common.%s: %s", loc, what));
}

// The range checks of the three copies, in their order; `src_len` and `dst_len` name the
// lengths in the messages.
void check_blit(std::string_view loc, const blit_options& o, int64_t len, int64_t src_length,
                std::string_view src_len, int64_t dst_length, std::string_view dst_len) {
    // Negative values are refused before the arithmetic below, which relies on both positions and
    // len being at least 0.
    if (o.src_pos && *o.src_pos < 0) {
        throw parenlib::Invalid_argument(
            parenlib::format("Wirepack.Common.%s: %s < 0", loc, "src_pos"));
    }
    if (o.dst_pos && *o.dst_pos < 0) {
        throw parenlib::Invalid_argument(
            parenlib::format("Wirepack.Common.%s: %s < 0", loc, "dst_pos"));
    }
    if (len < 0) {
        blit_invalid(loc, "len < 0");
    }
    const int64_t src = o.src_pos.value_or(0);
    const int64_t dst = o.dst_pos.value_or(0);
    // An empty copy may start exactly at the end: with a length of 5, position 5 passes and 6
    // throws. It has its own messages, without "+ len".
    if (len == 0) {
        if (src > src_length) {
            blit_invalid(loc, parenlib::format("src_pos > %s", src_len));
        }
        if (dst > dst_length) {
            blit_invalid(loc, parenlib::format("dst_pos > %s", dst_len));
        }
        return;
    }
    // Subtracting from the length avoids the overflow that src + len could hit with a huge
    // position. With length 10 and len 4, src 6 passes and 7 throws; a len above the length makes
    // the right side negative, so every src fails.
    if (src > src_length - len) {
        blit_invalid(loc, parenlib::format("src_pos + len > %s", src_len));
    }
    if (dst > dst_length - len) {
        blit_invalid(loc, parenlib::format("dst_pos + len > %s", dst_len));
    }
}
}  // namespace

void blit_buf(const buf& src, buf& dst, int64_t len, blit_options o) {
    check_blit("blit_buf", o, len, src.length(), "src_len", dst.length(), "dst_len");
    if (len > 0) {
        // memmove, since src and dst may be the same buffer with overlapping ranges.
        std::memmove(dst.data() + o.dst_pos.value_or(0), src.data() + o.src_pos.value_or(0),
                     static_cast<std::size_t>(len));
    }
}

// The source may view the destination's own bytes, so these copies may overlap too.
void blit_string_buf(std::string_view src, buf& dst, int64_t len, blit_options o) {
    check_blit("blit_string_buf", o, len, static_cast<int64_t>(src.size()), "str_len", dst.length(),
               "buf_len");
    // An empty view may have a null data(), which must not be passed to memmove even for zero
    // bytes.
    if (len > 0) {
        std::memmove(dst.data() + o.dst_pos.value_or(0), src.data() + o.src_pos.value_or(0),
                     static_cast<std::size_t>(len));
    }
}

// The string's current size is the limit: bytes are overwritten in place and the string never
// grows, so the caller must size it beforehand.
void blit_buf_string(const buf& src, std::string& dst, int64_t len, blit_options o) {
    check_blit("blit_buf_string", o, len, src.length(), "buf_len", static_cast<int64_t>(dst.size()),
               "str_len");
    if (len > 0) {
        std::memmove(dst.data() + o.dst_pos.value_or(0), src.data() + o.src_pos.value_or(0),
                     static_cast<std::size_t>(len));
    }
}

void raise_read_error(Read_error_code::t code, pos p) {
    throw Read_error(std::move(code), p);
}

void raise_read_exc(std::exception_ptr e, pos p) {
    throw Read_exc(std::move(e), p);
}

void raise_concurrent_modification(std::string_view loc) {
    throw parenlib::Failure(std::string(loc) + ": concurrent modification");
}

void array_bound_error() {
    throw parenlib::Invalid_argument("index out of bounds");
}

void raise_buffer_short() {
    throw Buffer_short();
}

namespace detail {
void register_exceptions() {
    using parenlib::Exn_magic::register_;
    register_(Buffer_short(), "Common.Buffer_short");
    register_(No_variant_match(), "Common.No_variant_match");
    auto code = [](const Read_error_code::t& c) { return Read_error_code::sexp_of_t(c); };
    auto int_ = [](pos p) { return parenlib::Conv::sexp_of_int64(p); };
    auto exn = [](const std::exception_ptr& e) { return parenlib::Conv::sexp_of_exn(e); };
    auto name = [](const std::string& s) { return parenlib::Sexp::atom(s); };
    // The converters are given in the order of the exception's arguments, here the code and then
    // the position.
    parenlib::Exn_magic::register2<Read_error>("Common.Read_error", code, int_);
    parenlib::Exn_magic::register2<Read_exc>("Common.Read_exc", exn, int_);
    parenlib::Exn_magic::register1<Poly_rec_write>("Common.Poly_rec_write", name);
    parenlib::Exn_magic::register1<Empty_type>("Common.Empty_type", name);
    parenlib::Exn_magic::register1<Unsafe_read_c::Error>("Unsafe_read_c.Error", code);
}
}  // namespace detail

}  // namespace wirepack::Common

namespace wirepack::Unsafe_read_c {
void raise_code(Common::Read_error_code::constant c) {
    throw Error(c);
}
// The name is copied into the exception, so the view need not outlive the throw. No position is
// attached at this level.
void raise_sum_tag(std::string_view type_name) {
    throw Error(Common::Read_error_code::Sum_tag{std::string(type_name)});
}
void raise_variant(std::string_view type_name) {
    throw Error(Common::Read_error_code::Variant{std::string(type_name)});
}
void raise_variant_wrong_type(std::string_view type_name) {
    throw Error(Common::Read_error_code::Variant_wrong_type{std::string(type_name)});
}
void raise_silly_type(std::string_view type_name) {
    throw Error(Common::Read_error_code::Silly_type{std::string(type_name)});
}
}  // namespace wirepack::Unsafe_read_c
