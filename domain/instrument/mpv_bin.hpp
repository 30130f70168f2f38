#pragma once

// The binary forms of tick-size regimes: a step is its barrier and tick size as two 8-byte
// doubles of the scaled values; a regime the step count, then the steps. A regime is read
// with the checks of its S-expression reader, and every value must be a whole count.

#include <cmath>
#include <string_view>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/instrument/mpv.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Mpv::Rfloat::conv, double> {
    using type = Bin<double>;
};

namespace tolvar::Mpv {

TOLVAR_BIN_IO_OF(Rounded_barrier)
namespace Rounded_barrier::Stable::V1 {
using Rounded_barrier::Bin_io;
}

namespace detail {
struct form {
    using value_type = t;
    using El = wirepack::Bin<std::vector<Rounded_barrier::t>>;
    static constexpr std::string_view name = "mpv.Stable.V1.t";
    static int64_t size(const t& x) { return El::size(x); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x) {
        return El::write(p, e, x);
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) { return checked(El::read(c, e)); }
    static t read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t h) {
        return checked(El::read_after_tag(c, e, h));
    }
    static t checked(std::vector<Rounded_barrier::t> steps) {
        for (Rounded_barrier::t& b : steps) {
            if (!whole(b.barrier) || !whole(b.mpv)) {
                throw parenlib::Invalid_argument("Mpv.Rfloat: not a whole count of the grid");
            }
            Rounded_barrier::validate(b);
            // A zero barrier stored as -0.0 is the zero the text form reads and prints.
            b.barrier += 0.0;
        }
        return of_rounded(std::move(steps));
    }
    static bool whole(double x) {
        double integral = 0.0;
        return std::isfinite(x) && std::modf(x, &integral) == 0.0;
    }
};
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;
namespace Stable::V1 {
using Mpv::Bin_io;
}

}  // namespace tolvar::Mpv
