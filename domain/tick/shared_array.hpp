#pragma once

// An immutable array held by reference: copies share one block, so a value holding several
// arrays costs a few words to copy. Nothing ever changes the elements.

#include <memory>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Shared_array {

template <typename A>
class t {
public:
    t() = default;
    // Implicit, so that arrays are given as vectors; an empty vector holds no block.
    t(std::vector<A> v)
        : cell_(v.empty() ? nullptr : std::make_shared<const std::vector<A>>(std::move(v))) {}

    const std::vector<A>& get() const { return cell_ ? *cell_ : empty(); }
    size_t size() const { return get().size(); }
    const A& operator[](size_t i) const { return get()[i]; }
    // The elements' equality.
    bool operator==(const t& o) const { return get() == o.get(); }
    // Whether both hold the same block (copies of one array do).
    bool shares(const t& o) const { return cell_ == o.cell_; }

private:
    static const std::vector<A>& empty() {
        static const std::vector<A> none;
        return none;
    }
    std::shared_ptr<const std::vector<A>> cell_;
};

// The record kit's converter: the list of the elements, each through El.
template <typename A, typename El = parenlib::converter<A>>
struct conv {
    static parenlib::Sexp::t sexp_of(const t<A>& x) {
        return parenlib::Conv::sexp_of_list(El::sexp_of, x.get());
    }
    static t<A> of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::list_of_sexp(El::of_sexp, s);
    }
};

}  // namespace tolvar::Shared_array
