/*
 * Defines the s-expression converters of both unions and the binary functions of news symbols,
 * which all go through one derived form; only the tagged reader decodes the tag itself before it
 * hands the body on.
 */
#include "domain/control/live_query_target.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/control/live_query_target_bin.hpp"

namespace tolvar::Live_query {

namespace News_sym {

namespace {
using news_sym_derived = wirepack::detail::derived_form<t>;
}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

int64_t bin_size_t(const t& n) {
    return news_sym_derived::size(n);
}
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& n) {
    return news_sym_derived::write(p, e, n);
}
t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash, parenlib::tag<t>) {
    return news_sym_derived::read_after_tag(c, e, hash);
}
t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t>) {
    wirepack::Encoding::need(*c, e, 4);
    // The signed type matters: the tag is 2h + 1, and the shift below must give back a negative h,
    // as 0xBD8E4369 gives -557375052 for Reuters.
    const auto tag = static_cast<int32_t>(wirepack::Encoding::load_le<4>(*c));
    *c += 4;
    // An even tag and an unknown hash end in the same handler, so callers see one kind of read
    // error for both.
    try {
        if ((tag & 1) == 0) {
            throw wirepack::Common::No_variant_match();
        }
        return news_sym_derived::read_after_tag(c, e, tag >> 1);
    } catch (const wirepack::Common::No_variant_match&) {
        wirepack::Unsafe_read_c::raise_variant(news_sym_derived::name);
    }
}

}  // namespace News_sym

namespace Target {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Target

}  // namespace tolvar::Live_query
