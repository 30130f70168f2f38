#pragma once

// Sole ownership of a handle that must be released once (a descriptor, a directory stream):
// the owner releases it when it goes, a move hands it on, and a moved-from owner holds
// nothing. A type holding one needs no hand-written moves listing its other members.
// `Release(h)` may not throw: a destructor has nobody left to tell.

#include <optional>
#include <utility>

namespace plinth_extended::Owned {

template <typename H, auto Release>
class t {
public:
    explicit t(H h) : h_(std::move(h)) {}
    t(t&& o) noexcept : h_(std::exchange(o.h_, std::nullopt)) {}
    // Releases the handle held before; a self-move keeps it.
    t& operator=(t&& o) noexcept {
        t taken(std::move(o));
        std::swap(h_, taken.h_);
        return *this;
    }
    ~t() {
        if (h_) {
            Release(*h_);
        }
    }

    // Requires: not moved from, not given up.
    const H& get() const noexcept { return *h_; }
    // Gives the handle up unreleased; the owner then holds nothing.
    H give_up() noexcept {
        H h = std::move(*h_);
        h_.reset();
        return h;
    }

private:
    std::optional<H> h_;
};

}  // namespace plinth_extended::Owned
