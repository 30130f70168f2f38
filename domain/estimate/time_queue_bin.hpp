#pragma once

// The binary form of time queues: the latest time as an option of an 8-byte double, the
// threshold as an 8-byte double, then the persistent queue as held (its two lists and its
// length), each element the value's form followed by its 8-byte stamp. Read back unchecked.

#include <string_view>
#include <utility>

#include "base/plinth/lib/utility/fqueue_bin.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/estimate/time_queue.hpp"

namespace tolvar::Time_queue {

namespace detail {
template <typename Vf>
struct form {
    using value = typename Vf::value_type;
    using value_type = t<value>;
    using latest_form = wirepack::Bin<std::optional<double>>;
    using queue_form = wirepack::Bin<plinth::Fqueue::t<element<value>>>;
    static constexpr std::string_view name = location;
    static int64_t size(const value_type& x) {
        const fields<value>& q = access::of(x);
        return latest_form::size(q.latest_time_seen) +
               wirepack::Bin<double>::size(q.recency_threshold) + queue_form::size(q.queue);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        const fields<value>& q = access::of(x);
        p = latest_form::write(p, e, q.latest_time_seen);
        p = wirepack::Bin<double>::write(p, e, q.recency_threshold);
        return queue_form::write(p, e, q.queue);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        fields<value> q;
        q.latest_time_seen = latest_form::read(c, e);
        q.recency_threshold = wirepack::Bin<double>::read(c, e);
        q.queue = queue_form::read(c, e);
        return access::make(std::move(q));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

// The nine converters; the element pairs take the value's own form `Bin<V>`.
template <typename V>
using Bin_io = wirepack::Binable::S<t<V>, detail::form<wirepack::Bin<V>>>;

}  // namespace tolvar::Time_queue
