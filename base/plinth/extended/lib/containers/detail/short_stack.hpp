#pragma once

// A stack of small trivially copyable entries that keeps its first `N` in place and the rest in
// a vector: the loops that walk chains of lazy cells, sequence functions and iterators push one
// entry per level, and most chains are short enough to allocate nothing.

#include <cstddef>
#include <type_traits>
#include <vector>

namespace plinth_extended::detail {

template <typename T, size_t N>
class short_stack {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    bool empty() const noexcept { return size_ == 0; }
    void push(T x) {
        if (size_ < N) {
            near_[size_] = x;
        } else {
            far_.push_back(x);
        }
        ++size_;
    }
    // Requires: not empty.
    T& top() noexcept { return size_ <= N ? near_[size_ - 1] : far_[size_ - 1 - N]; }
    // Requires: not empty.
    void pop() noexcept {
        if (size_ > N) {
            far_.pop_back();
        }
        --size_;
    }

private:
    T near_[N];
    std::vector<T> far_;
    size_t size_ = 0;
};

}  // namespace plinth_extended::detail
