#pragma once

// The binary form of a persistent queue: its record in declaration order, `inlist` and
// `outlist` as lists (newest first, oldest first), then `length`. The reader takes the three
// fields as they are, like the S-expression reader: nothing checks the invariants.

#include <cstdint>
#include <vector>

#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace wirepack {

template <typename T>
struct Bin<plinth::Fqueue::t<T>> : Form::not_a_variant<plinth::Fqueue::detail::location> {
    using value_type = plinth::Fqueue::t<T>;
    using list_form = Bin<std::vector<T>>;
    static int64_t size(const value_type& q) {
        return list_form::size(q.inlist.to_vector()) + list_form::size(q.outlist.to_vector()) +
               Bin<int64_t>::size(q.length);
    }
    static sptr write(sptr p, eptr e, const value_type& q) {
        p = list_form::write(p, e, q.inlist.to_vector());
        p = list_form::write(p, e, q.outlist.to_vector());
        return Bin<int64_t>::write(p, e, q.length);
    }
    static value_type read(sptr_ptr c, eptr e) {
        using cells = plinth::Fqueue::detail::plist<T>;
        value_type q;
        q.inlist = cells::of_vector(list_form::read(c, e));
        q.outlist = cells::of_vector(list_form::read(c, e));
        q.length = Bin<int64_t>::read(c, e);
        return q;
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { Bin::fail(); }
};

}  // namespace wirepack

namespace plinth::Fqueue {
template <typename T>
using Bin_io = wirepack::Binable::S<t<T>>;
}  // namespace plinth::Fqueue
