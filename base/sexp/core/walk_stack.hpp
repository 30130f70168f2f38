#pragma once

// The explicit stack of a walk over a value: the first frames live in the object itself, so
// walking a shallow value allocates nothing; deeper frames go to a vector.

#include <cstddef>
#include <vector>

namespace parenlib::Sexp::detail {

template <typename Frame, std::size_t Inline = 32>
class walk_stack {
public:
    bool empty() const noexcept { return size_ == 0; }
    Frame& back() noexcept { return size_ <= Inline ? near_[size_ - 1] : far_.back(); }
    void push(const Frame& f) {
        if (size_ < Inline) {
            near_[size_] = f;
        } else {
            far_.push_back(f);
        }
        ++size_;
    }
    void pop() noexcept {
        if (size_ > Inline) {
            far_.pop_back();
        }
        --size_;
    }

private:
    Frame near_[Inline];
    std::vector<Frame> far_;
    std::size_t size_ = 0;
};

}  // namespace parenlib::Sexp::detail
