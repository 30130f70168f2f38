#pragma once

// The array of a heap's slots (base/plinth/lib/lists/heap.hpp), resized only by the heap's own
// capacity policy. Slots that may be copied bytewise are resized with `realloc`, which grows
// or shrinks a large block by remapping its pages: a new block would fault every page in
// again and unmapping the old one would flush the other threads' address translations.
// Other slots are moved into a new block.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace plinth::Heap::detail {

template <typename S>
class slot_array {
    static_assert(alignof(S) <= alignof(std::max_align_t));

public:
    slot_array() = default;
    slot_array(const slot_array&) = delete;
    slot_array& operator=(const slot_array&) = delete;
    ~slot_array() {
        std::destroy(data_, data_ + size_);
        std::free(data_);
    }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    S& operator[](size_t i) noexcept { return data_[i]; }
    const S& operator[](size_t i) const noexcept { return data_[i]; }
    S* begin() noexcept { return data_; }
    S* end() noexcept { return data_ + size_; }
    const S* begin() const noexcept { return data_; }
    const S* end() const noexcept { return data_ + size_; }

    // Requires: size() < capacity().
    void push_back(S&& s) {
        new (data_ + size_) S(std::move(s));
        ++size_;
    }
    // Requires: not empty.
    S pop_back() {
        S last = std::move(data_[size_ - 1]);
        --size_;
        data_[size_].~S();
        return last;
    }

    // Makes room for `n` slots; never shrinks.
    void reserve(size_t n) {
        if (n > capacity_) {
            set_capacity(n);
        }
    }

    // Requires: n >= size().
    void set_capacity(size_t n) {
        if (n == capacity_) {
            return;
        }
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(S);
        if constexpr (std::is_trivially_copyable_v<S>) {
            void* p = std::realloc(data_, bytes);
            if (p == nullptr) {
                throw std::bad_alloc();
            }
            data_ = static_cast<S*>(p);
        } else {
            auto* p = static_cast<S*>(std::malloc(bytes));
            if (p == nullptr) {
                throw std::bad_alloc();
            }
            try {
                if constexpr (std::is_nothrow_move_constructible_v<S>) {
                    std::uninitialized_move(data_, data_ + size_, p);
                } else {
                    std::uninitialized_copy(data_, data_ + size_, p);
                }
            } catch (...) {
                std::free(p);  // the copies made so far are already destroyed
                throw;
            }
            std::destroy(data_, data_ + size_);
            std::free(data_);
            data_ = p;
        }
        capacity_ = n;
    }

private:
    S* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace plinth::Heap::detail
