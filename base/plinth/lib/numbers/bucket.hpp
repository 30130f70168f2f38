#pragma once

// A level between zero and a size fixed at creation: amounts are taken out whole (`take`) or
// as far as the level allows (`take_at_most`), and poured in up to the size (`fill`).
// `Make<D>` is generic over the level's type; D gives `using t`, `using conv` (its
// S-expression converter, which also names its binary form), `zero`, `compare`, `add` and
// `sub`. `Int`, `Int64` and `Float` are ready instances.

#include <cstdint>
#include <string>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Bucket {

enum class Take_result { Taken, Unable };

template <typename D>
struct Make {
    using contents = typename D::t;

    struct t {
        contents level{};
        contents size{};
        friend constexpr auto describe(parenlib::tag<t>) {
            return parenlib::record<t>(
                "bucket.ml.Make.t",
                parenlib::field("level", &t::level).mutable_().template conv<typename D::conv>(),
                parenlib::field("size", &t::size).template conv<typename D::conv>());
        }
    };

    // Fails with "Bucket.create ~size:S ~init_level:L: R" when init_level is negative or
    // above the size.
    static t create(contents size, contents init_level) {
        if (D::compare(init_level, D::zero) < 0) {
            create_failure(size, init_level, "init_level negative");
        }
        if (D::compare(init_level, size) > 0) {
            create_failure(size, init_level, "init_level above bucket size");
        }
        return {init_level, size};
    }

    static contents level(const t& b) { return b.level; }

    static Take_result take(t& b, contents amount) {
        check_amount("take", amount);
        contents n = D::sub(b.level, amount);
        if (D::compare(n, D::zero) < 0) {
            return Take_result::Unable;
        }
        b.level = n;
        return Take_result::Taken;
    }

    // What was taken.
    static contents take_at_most(t& b, contents amount) {
        check_amount("take_at_most", amount);
        contents old_level = b.level;
        contents n = D::sub(b.level, amount);
        b.level = D::compare(n, D::zero) > 0 ? n : D::zero;
        return D::sub(old_level, b.level);
    }

    // A sum that wraps past the integers' range counts as above the size.
    static void fill(t& b, contents amount) {
        check_amount("fill", amount);
        contents n = D::add(b.level, amount);
        bool wrapped = D::compare(n, b.level) < 0;
        b.level = !wrapped && D::compare(n, b.size) < 0 ? n : b.size;
    }

    static parenlib::Sexp::t sexp_of_t(const t& b) { return parenlib::derived_sexp_of(b); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<t>(s); }

private:
    static std::string text(contents x) {
        return parenlib::Sexp::to_string_mach(D::conv::sexp_of(x));
    }
    [[noreturn]] static void create_failure(contents size, contents init_level,
                                            const char* reason) {
        Plinth_printf::failwithf("Bucket.create ~size:%s ~init_level:%s: %s", text(size),
                                 text(init_level), reason);
    }
    static void check_amount(const char* op, contents amount) {
        if (D::compare(amount, D::zero) < 0) {
            Plinth_printf::invalid_argf("Bucket.%s %s < 0", op, text(amount));
        }
    }
};

namespace detail {
struct int_level {
    using t = int64_t;
    using conv = parenlib::converter<int64_t>;
    static constexpr t zero = 0;
    static int compare(t a, t b) { return a < b ? -1 : a > b ? 1 : 0; }
    static constexpr auto add = &plinth::Int::add;
    static constexpr auto sub = &plinth::Int::sub;
};
struct int64_level : int_level {
    using conv = parenlib::Conv::int64;
    static constexpr auto add = &plinth::Int64::add;
    static constexpr auto sub = &plinth::Int64::sub;
};
struct float_level {
    using t = double;
    using conv = parenlib::converter<double>;
    static constexpr t zero = 0.0;
    static int compare(t a, t b) { return static_cast<int>(plinth::Float::compare(a, b)); }
    static t add(t a, t b) { return a + b; }
    static t sub(t a, t b) { return a - b; }
};
}  // namespace detail

using Int = Make<detail::int_level>;
using Int64 = Make<detail::int64_level>;
using Float = Make<detail::float_level>;

}  // namespace plinth::Bucket
