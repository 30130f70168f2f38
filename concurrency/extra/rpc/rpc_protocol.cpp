/*
 * Supplies the out-of-line parts of the protocol: S-expression conversions, the source of query
 * ids with its placeholder, and version negotiation. The placeholder is drawn from the same
 * counter as ordinary ids, so its value depends on when `init` runs.
 */
#include "concurrency/extra/rpc/rpc_protocol.hpp"

#include <algorithm>
#include <set>

#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::Rpc::Protocol {

namespace Rpc_tag {
parenlib::Sexp::t sexp_of_t(const t& tag) {
    return parenlib::Conv::sexp_of_string(tag);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::string_of_sexp(s);
}
}  // namespace Rpc_tag

namespace Query_id {
namespace {
// Used just as a template argument, to give query ids their own instantiation of the id generator.
struct kind {};
}  // namespace
t create() {
    return plinth::Unique_id::Int63<kind>::create();
}
parenlib::Sexp::t sexp_of_t(const t& id) {
    return parenlib::Conv::sexp_of_int(id);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}
}  // namespace Query_id

namespace Placeholder_query_id {
namespace {
t& cell() {
    static t id = 0;
    return id;
}
}  // namespace
t value() {
    return cell();
}
void init() {
    // Run before any query, this takes 0 and leaves 1 for the first query; run later, it takes
    // whatever id is next.
    cell() = Query_id::create();
}
}  // namespace Placeholder_query_id

namespace Rpc_error {
parenlib::Sexp::t sexp_of_t(const t& e) {
    return parenlib::derived_sexp_of(e);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Rpc_error

namespace Header {
parenlib::Sexp::t sexp_of_t(const t& h) {
    return parenlib::sexp_of(h);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<t>(s);
}
}  // namespace Header

}  // namespace nimbic::Rpc::Protocol

namespace nimbic::Rpc::Header {

const t& local() {
    static const t versions{1};
    return versions;
}

std::optional<int64_t> negotiate_version(const t& a, const t& b) {
    const std::set<int64_t> in_b(b.begin(), b.end());
    std::optional<int64_t> best;
    // Neither order nor duplicates matter: for {1, 3, 2} against {2, 3, 4}, 1 is skipped, 3
    // becomes the best and 2 does not replace it.
    for (int64_t v : a) {
        if (in_b.contains(v) && (!best || v > *best)) {
            best = v;
        }
    }
    return best;
}

}  // namespace nimbic::Rpc::Header
