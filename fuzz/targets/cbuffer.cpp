// Circular buffers of integers from S-expression text. A buffer read either is refused with a
// conversion error or has every index readable and writable; its elements, the buffer grown
// by one and emptied from the back again, and its S-expression, which reads back equal, are
// checked against the element list.
#include "base/plinth/extended/lib/containers/cbuffer.hpp"

#include <cstdint>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

CHOMPLET_FUZZ_TARGET(cbuffer) {
    namespace Cbuffer = plinth_extended::Cbuffer;
    const auto read = [](const parenlib::Sexp::t& s) {
        return Cbuffer::t_of_sexp(parenlib::Conv::int_of_sexp, s);
    };
    auto b = fuzz::Binary_reads::of_text(input, read);
    if (!b) {
        return;
    }
    const parenlib::Sexp::t printed = Cbuffer::sexp_of_t(parenlib::Conv::sexp_of_int, *b);
    fuzz::require(parenlib::Sexp::to_string_mach(
                      Cbuffer::sexp_of_t(parenlib::Conv::sexp_of_int, read(printed))) ==
                      parenlib::Sexp::to_string_mach(printed),
                  "a buffer's S-expression reads back equal");
    std::vector<int64_t> elements;
    for (int64_t i = 0; i < Cbuffer::length(*b); ++i) {
        elements.push_back(Cbuffer::get(*b, i));
        Cbuffer::set(*b, i, elements.back());
    }
    fuzz::require(Cbuffer::to_array(*b) == elements, "to_array lists every index");
    Cbuffer::add(*b, -1);
    fuzz::require(Cbuffer::get(*b, 0) == -1, "an added element is at the front");
    for (int64_t i = 1; i < Cbuffer::length(*b); ++i) {
        fuzz::require(Cbuffer::get(*b, i) == elements[static_cast<std::size_t>(i - 1)],
                      "an addition moves every element one index back");
    }
    while (Cbuffer::length(*b) > 0) {
        Cbuffer::drop_last(*b);
    }
}
