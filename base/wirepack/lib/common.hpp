#pragma once

// The vocabulary every layer of the binary format shares: buffers and positions, the count
// type, the read-error codes, the exceptions and the checked copies.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace wirepack::Nat0 {
// A count or length: a native int known to be at least 0.
using t = int64_t;
// n itself; `Failure` "Wirepack.Nat0.of_int: n < 0" for a negative n.
t of_int(int64_t n);
}  // namespace wirepack::Nat0

namespace wirepack::Common {

using buf = parenlib::Bigstring::t;
using pos = int64_t;
using pos_ref = int64_t&;

namespace Read_error_code {
// The codes without argument, numbered 0.. in this order.
enum class constant : uint8_t {
    Neg_int8,
    Int_code,
    Int_overflow,
    Nat0_code,
    Nat0_overflow,
    Int32_code,
    Int64_code,
    Nativeint_code,
    Unit_code,
    Bool_code,
    Option_code,
    String_too_long,
    Variant_tag,
    Array_too_long,
    Hashtbl_too_long,
};
// The codes carrying a type name, numbered 0.. in the order of the alternatives below.
struct Sum_tag {
    std::string type_name;
    bool operator==(const Sum_tag&) const = default;
};
struct Variant {
    std::string type_name;
    bool operator==(const Variant&) const = default;
};
struct Poly_rec_bound {
    std::string type_name;
    bool operator==(const Poly_rec_bound&) const = default;
};
struct Variant_wrong_type {
    std::string type_name;
    bool operator==(const Variant_wrong_type&) const = default;
};
struct Silly_type {
    std::string type_name;
    bool operator==(const Silly_type&) const = default;
};
struct Empty_type {
    std::string type_name;
    bool operator==(const Empty_type&) const = default;
};
using t = std::variant<constant, Sum_tag, Variant, Poly_rec_bound, Variant_wrong_type, Silly_type,
                       Empty_type>;

// "Neg_int8" ..., or "Sum_tag / NAME" and the like for the codes with a type name.
std::string to_string(const t& code);
// The atom "Neg_int8" ..., or the list (Sum_tag NAME) and the like.
parenlib::Sexp::t sexp_of_t(const t& code);
}  // namespace Read_error_code

// A value to read or write does not fit between its position and the buffer's end.
class Buffer_short : public parenlib::Exception {};
// A generated reader of a hashed-constructor variant's body met none of its own tags.
class No_variant_match : public parenlib::Exception {};
// A read failed: the code and the position of the failing value.
class Read_error : public parenlib::Exn_magic::exn<Read_error, Read_error_code::t, pos> {
public:
    using exn::exn;
    const Read_error_code::t& code() const { return parenlib::Exn_magic::magic_field<1>(*this); }
    pos position() const { return parenlib::Exn_magic::magic_field<2>(*this); }
};
// Another exception escaped a reader built over a pointer-level reader, at the cursor's position.
class Read_exc : public parenlib::Exn_magic::exn<Read_exc, std::exception_ptr, pos> {
public:
    using exn::exn;
    const std::exception_ptr& inner() const { return parenlib::Exn_magic::magic_field<1>(*this); }
    pos position() const { return parenlib::Exn_magic::magic_field<2>(*this); }
};
class Poly_rec_write : public parenlib::Exn_magic::exn<Poly_rec_write, std::string> {
public:
    using exn::exn;
};
class Empty_type : public parenlib::Exn_magic::exn<Empty_type, std::string> {
public:
    using exn::exn;
};

// A new buffer of n bytes; `Invalid_argument` "Bigarray.create: negative dimension" for n < 0.
buf create_buf(int64_t n);

// `Buffer_short` unless pos < length.
void check_pos(const buf& b, pos p);
// `Buffer_short` unless next <= length.
void check_next(const buf& b, pos next);
// The cell's position when it is below the length; else `Buffer_short`.
pos safe_get_pos(const buf& b, pos_ref p);

// Checked copies; an omitted position is 0 and is not tested.
struct blit_options {
    std::optional<pos> src_pos = std::nullopt;
    std::optional<pos> dst_pos = std::nullopt;
};
void blit_buf(const buf& src, buf& dst, int64_t len, blit_options o = {});
void blit_string_buf(std::string_view src, buf& dst, int64_t len, blit_options o = {});
void blit_buf_string(const buf& src, std::string& dst, int64_t len, blit_options o = {});

[[noreturn]] void raise_read_error(Read_error_code::t code, pos p);
[[noreturn]] void raise_read_exc(std::exception_ptr e, pos p);
// `Failure` with loc followed by ": concurrent modification".
[[noreturn]] void raise_concurrent_modification(std::string_view loc);
// `Invalid_argument` "index out of bounds".
[[noreturn]] void array_bound_error();
[[noreturn]] void raise_buffer_short();

}  // namespace wirepack::Common

namespace wirepack::Unsafe_read_c {
// A pointer-level reader met a malformed value; whoever owns the cursor knows where.
class Error : public parenlib::Exn_magic::exn<Error, Common::Read_error_code::t> {
public:
    using exn::exn;
    const Common::Read_error_code::t& code() const {
        return parenlib::Exn_magic::magic_field<1>(*this);
    }
};
[[noreturn]] void raise_code(Common::Read_error_code::constant c);
[[noreturn]] void raise_sum_tag(std::string_view type_name);
[[noreturn]] void raise_variant(std::string_view type_name);
// `Error` with `Variant_wrong_type` and the name.
[[noreturn]] void raise_variant_wrong_type(std::string_view type_name);
// `Error` with `Silly_type` and the name.
[[noreturn]] void raise_silly_type(std::string_view type_name);
}  // namespace wirepack::Unsafe_read_c

namespace wirepack::Common::detail {
// Registers the exceptions' S-expression forms.
void register_exceptions();
}  // namespace wirepack::Common::detail
