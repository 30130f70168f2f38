#pragma once

// A fixed-length array that stores every element as an object of its own type, `bool`
// included: `std::vector<bool>` packs bits and hands out proxies, so a container that hands
// out references to its slots (the rings of `Dequeue` and `Cbuffer`) keeps them here. For
// every other type it is laid out and indexed as a vector is. Its length changes only through
// `resize`, which builds a new array.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace plinth::detail {

template <typename T>
class element_array {
public:
    element_array() noexcept = default;
    // `n` copies of `fill`.
    element_array(size_t n, const T& fill)
        : data_(build(n, [&](T* p) { std::uninitialized_fill_n(p, n, fill); })), size_(n) {}
    // The `n` elements from `first` on.
    template <std::input_iterator It>
    element_array(It first, size_t n)
        : data_(build(n, [&](T* p) { std::uninitialized_copy_n(first, n, p); })), size_(n) {}
    element_array(const element_array& o) : element_array(o.begin(), o.size_) {}
    element_array(element_array&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    element_array& operator=(element_array o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~element_array() {
        if (data_ != nullptr) {
            std::destroy_n(data_, size_);
            std::allocator<T>().deallocate(data_, size_);
        }
    }

    size_t size() const noexcept { return size_; }
    // Keeps the first min(n, size()) elements and fills the rest with `fill`.
    void resize(size_t n, const T& fill) {
        element_array fresh(n, fill);
        std::move(begin(), begin() + std::min(n, size_), fresh.begin());
        *this = std::move(fresh);
    }
    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }

    friend bool operator==(const element_array& a,
                           const element_array& b) requires std::equality_comparable<T> {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Storage for `n` elements constructed by `construct`; nothing is kept when it throws.
    template <typename Construct>
    static T* build(size_t n, Construct&& construct) {
        if (n == 0) {
            return nullptr;
        }
        T* p = std::allocator<T>().allocate(n);
        try {
            construct(p);
        } catch (...) {
            std::allocator<T>().deallocate(p, n);
            throw;
        }
        return p;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace plinth::detail
