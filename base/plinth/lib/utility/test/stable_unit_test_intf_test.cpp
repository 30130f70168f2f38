/*
 * Compile-time tests of the concepts Arg and S: a description of a type must satisfy the first,
 * and the checks that Make builds from it the second. Nothing runs here, and a broken rule stops
 * the build.
 */
#include "base/plinth/lib/utility/stable_unit_test_intf.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/utility/stable_unit_test.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth {
namespace {

struct ints {
    using t = int64_t;
    using Bin_io = wirepack::Binable::S<int64_t>;
    static bool equal(const t& a, const t& b) { return a == b; }
    static std::vector<Stable_unit_test::example<t>> examples() { return {{1, "1", "\x01"}}; }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Conv::sexp_of_int(x); }
};

static_assert(Stable_unit_test_intf::Arg<ints>);
static_assert(Stable_unit_test_intf::S<Stable_unit_test::Make<ints>>);
// The description and the checks are not each other.
static_assert(!Stable_unit_test_intf::S<ints>);
static_assert(!Stable_unit_test_intf::Arg<Stable_unit_test::Make<ints>>);

// A description without binary converters, and one whose examples are bare values.
struct without_bin_io : ints {
    using Bin_io = void;
};
// Its examples function hides the inherited one and returns plain values without text or bytes. It
// needs no definition, because the assertion below examines its type without calling it.
struct bare_examples : ints {
    static std::vector<t> examples();
};
static_assert(!Stable_unit_test_intf::Arg<without_bin_io>);
static_assert(!Stable_unit_test_intf::Arg<bare_examples>);

}  // namespace
}  // namespace plinth
