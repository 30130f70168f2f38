#pragma once

// The binary form of a double-ended queue: its record in declaration order, the array of all
// capacity slots (dummies included), `min_index`, `length`, `never_shrink`, then the dummy. A
// record that breaks the invariants is refused with `Failure`, as its S-expression is.

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Bin_forms {
inline constexpr std::string_view dequeue_name = "dequeue.ml.t";
}  // namespace plinth::Bin_forms

namespace wirepack {

template <typename T>
struct Bin<plinth::Dequeue::t<T>> {
    using value_type = plinth::Dequeue::t<T>;
    static constexpr std::string_view name = plinth::Bin_forms::dequeue_name;
    static int64_t size(const value_type& q) {
        int64_t total = Form::nat0::size(static_cast<int64_t>(q.data.size()));
        for (const T& x : q.data) {
            total += Bin<T>::size(x);
        }
        return total + Bin<int64_t>::size(q.min_index) + Bin<int64_t>::size(q.length) +
               Bin<bool>::size(q.never_shrink) + Bin<T>::size(q.dummy);
    }
    // The slots in the array form: their count, then each slot.
    static sptr write(sptr p, eptr e, const value_type& q) {
        p = Form::nat0::write(p, e, static_cast<int64_t>(q.data.size()));
        for (const T& x : q.data) {
            p = Bin<T>::write(p, e, x);
        }
        p = Bin<int64_t>::write(p, e, q.min_index);
        p = Bin<int64_t>::write(p, e, q.length);
        p = Bin<bool>::write(p, e, q.never_shrink);
        return Bin<T>::write(p, e, q.dummy);
    }
    static value_type read(sptr_ptr c, eptr e) {
        value_type q;
        std::vector<T> data = Form::array<Bin<T>>::read(c, e);
        q.data =
            plinth::detail::element_array<T>(std::make_move_iterator(data.begin()), data.size());
        q.min_index = Bin<int64_t>::read(c, e);
        q.length = Bin<int64_t>::read(c, e);
        q.never_shrink = Bin<bool>::read(c, e);
        q.dummy = Bin<T>::read(c, e);
        if (const char* broken = plinth::Dequeue::detail::broken_invariant(q)) {
            throw parenlib::Failure(std::string("Dequeue.bin_read_t: ") + broken);
        }
        return q;
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

}  // namespace wirepack

namespace plinth::Dequeue {
template <typename T>
using Bin_io = wirepack::Binable::S<t<T>>;
}  // namespace plinth::Dequeue
