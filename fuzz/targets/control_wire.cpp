// The wire unpacker of S-expressions: the input cut at every byte, the prefix unpacked and
// the rest resumed from the stack it left, gives what the input unpacked whole gives: the same
// expression and byte count, the same stack and offset waiting for more, or the same error.
// An accepted expression packs to exactly the bytes it was read from, which unpack to it.
#include <string>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/printer.hpp"
#include "domain/control/wire.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Wire = tolvar::Wire;
namespace Unpack_one = plinth::Unpack_one;
using Wire_result = Wire::unpack_result<parenlib::Sexp::t>;

// Long inputs are cut, so that every cut point costs a bounded pass.
constexpr std::size_t control_wire_max = 1024;

// The outcome as text, the byte counts moved by `base`.
std::string control_wire_show(const Wire_result& r, int64_t base) {
    if (const auto* ok = std::get_if<Unpack_one::Ok<parenlib::Sexp::t>>(&r)) {
        return "Ok " + parenlib::Sexp::to_string_mach(ok->value) + " " +
               std::to_string(base + ok->n);
    }
    if (const auto* more = std::get_if<Unpack_one::Not_enough_data<Wire::Unpack_stack::t>>(&r)) {
        return "Not_enough_data " +
               parenlib::Sexp::to_string_mach(Wire::Unpack_stack::sexp_of_t(more->partial)) + " " +
               std::to_string(base + more->n);
    }
    return "Invalid_data " +
           plinth::Error::to_string_hum(std::get<Unpack_one::Invalid_data>(r).error);
}

}  // namespace

CHOMPLET_FUZZ_TARGET(control_wire) {
    const std::string_view bytes = input.substr(0, control_wire_max);
    const auto buf = plinth::Bigstring::of_string(bytes);
    const auto size = static_cast<int64_t>(bytes.size());
    const Wire_result whole = Wire::unpack_sexp(buf);
    const std::string expected = control_wire_show(whole, 0);
    for (int64_t cut = 0; cut <= size; ++cut) {
        const Wire_result first = Wire::unpack_sexp(buf, {.pos = 0, .len = cut});
        const auto* more = std::get_if<Unpack_one::Not_enough_data<Wire::Unpack_stack::t>>(&first);
        const std::string got =
            more == nullptr ? control_wire_show(first, 0)
                            : control_wire_show(Wire::unpack_sexp(buf, {.stack = more->partial,
                                                                        .pos = more->n,
                                                                        .len = size - more->n}),
                                                more->n);
        fuzz::require(got == expected, "an input cut anywhere unpacks as the whole");
    }
    if (const auto* ok = std::get_if<Unpack_one::Ok<parenlib::Sexp::t>>(&whole)) {
        const std::string packed = Wire::to_string(ok->value);
        fuzz::require(packed == bytes.substr(0, static_cast<std::size_t>(ok->n)),
                      "an expression packs to the bytes it was read from");
        fuzz::require(Wire::detail::num_packed_bytes(ok->value) == ok->n,
                      "the packed size is the bytes read");
        fuzz::require(Wire::of_string(packed) == ok->value,
                      "a packed expression unpacks to itself");
    }
}
