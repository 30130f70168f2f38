#pragma once

// A fixed-length array of bytes whose storage lies outside any other object and never moves.
// A `t` is a handle: copies refer to the same buffer, and a release through one is seen by
// all. Views made with `share` point into their parent's storage; the storage lives until the
// last buffer using it goes or is destroyed. The S-expression readers use the byte access; the
// byte-buffer module of the base library adds the checked operations and the system calls.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace parenlib::Bigstring {

namespace detail {
struct record;
}  // namespace detail

class t {
public:
    // Releases storage that a buffer took over (`adopt`).
    using release_fn = void (*)(unsigned char* base, int64_t size);

    // A buffer of `length` zero bytes. Requires: length >= 0.
    explicit t(int64_t length);
    // A buffer of `length` bytes, contents not initialised; a negative length or a failed
    // allocation raises std::bad_alloc.
    static t allocate(int64_t length);
    // A buffer over storage obtained elsewhere; `release` frees it when the last buffer using
    // it goes. `mapped` tells a file mapping.
    static t adopt(unsigned char* base, int64_t length, release_fn release, bool mapped);

    int64_t length() const noexcept;
    // Requires: 0 <= i < length().
    unsigned char get(int64_t i) const noexcept { return data()[i]; }
    void set(int64_t i, unsigned char c) noexcept { data()[i] = c; }
    const unsigned char* data() const noexcept;
    unsigned char* data() noexcept;
    bool is_mmapped() const noexcept;
    // True for storage the buffer does not own, which includes a destroyed buffer.
    bool is_external() const noexcept;
    // True once the storage is shared with a view.
    bool has_proxy() const noexcept;
    bool same_buffer(const t& other) const noexcept { return r_ == other.r_; }

    // The view of bytes pos .. pos + len - 1 on the same storage.
    // Requires: 0 <= pos, 0 <= len, pos + len <= length().
    t share(int64_t pos, int64_t len) const;
    // Releases the storage now; the buffer becomes external and empty. Raises Failure
    // "bigstring_destroy: bigstring has proxy" for shared storage and "bigstring_destroy:
    // bigstring is external or already deallocated" for storage it does not own.
    void destroy();

private:
    explicit t(std::shared_ptr<detail::record> r) : r_(std::move(r)) {}
    std::shared_ptr<detail::record> r_;
};

// A buffer of `length` zero bytes.
t create(int64_t length);
// A buffer holding a copy of the bytes of `s`.
t of_string(std::string_view s);
// A new string holding the `len` bytes of `b` from index `pos` on.
// Requires: 0 <= pos, 0 <= len, pos + len <= length(b).
std::string sub_string(const t& b, int64_t pos, int64_t len);

}  // namespace parenlib::Bigstring
