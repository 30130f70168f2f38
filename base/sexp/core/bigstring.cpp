/*
 * Implements byte buffers in two layers. A record holds the data pointer, the length and the view
 * flag, and is shared by all copies of a handle; a storage object owns the bytes and runs the
 * release function when the last record using it lets go. A view gets its own record over the same
 * storage. Destroying works on the record, not the handle, so every copy sees the buffer become
 * empty.
 */
#include "base/sexp/core/bigstring.hpp"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/sexp/core/exception.hpp"

namespace parenlib::Bigstring {

namespace detail {

// Storage a buffer owns, freed by its release function when the last user goes.
struct storage {
    unsigned char* base;
    int64_t size;
    t::release_fn release;
    bool mapped;
    storage(unsigned char* b, int64_t s, t::release_fn r, bool m)
        : base(b), size(s), release(r), mapped(m) {}
    storage(const storage&) = delete;
    storage& operator=(const storage&) = delete;
    ~storage() { release(base, size); }
};

struct record {
    unsigned char* data = nullptr;
    int64_t length = 0;
    // Null for external storage.
    std::shared_ptr<storage> store;
    // Shared with the parent and every view once a view is taken.
    bool proxy = false;
};

}  // namespace detail

namespace {

void free_storage(unsigned char* base, int64_t) {
    std::free(base);
}

// malloc of `length` bytes; a zero length still gets distinct storage.
unsigned char* allocate_bytes(int64_t length) {
    // Cast to size_t, a negative length would become a huge request.
    if (length < 0) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(length == 0 ? 1 : static_cast<size_t>(length));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<unsigned char*>(p);
}

}  // namespace

// The delegated allocation runs first and leaves the bytes uninitialised, so they are cleared
// here.
t::t(int64_t length) : t(allocate(length)) {
    assert(length >= 0);
    std::memset(r_->data, 0, static_cast<size_t>(length));
}

t t::allocate(int64_t length) {
    return adopt(allocate_bytes(length), length, free_storage, false);
}

t t::adopt(unsigned char* base, int64_t length, release_fn release, bool mapped) {
    auto r = std::make_shared<detail::record>();
    r->data = base;
    r->length = length;
    r->store = std::make_shared<detail::storage>(base, length, release, mapped);
    return t(std::move(r));
}

int64_t t::length() const noexcept {
    return r_->length;
}
const unsigned char* t::data() const noexcept {
    return r_->data;
}
unsigned char* t::data() noexcept {
    return r_->data;
}
bool t::is_mmapped() const noexcept {
    return r_->store != nullptr && r_->store->mapped;
}
bool t::is_external() const noexcept {
    return r_->store == nullptr;
}
bool t::has_proxy() const noexcept {
    return r_->proxy;
}

t t::share(int64_t pos, int64_t len) const {
    assert(pos >= 0 && len >= 0 && pos + len <= length());
    auto r = std::make_shared<detail::record>();
    // Offsets add up through nested views: a view at 3 of a view at 10 starts at byte 13 of the
    // first buffer.
    r->data = r_->data + pos;
    r->length = len;
    r->store = r_->store;
    r->proxy = true;
    // The flag is never cleared, so destroy keeps refusing even after the last view has gone; the
    // storage is then freed with its last record.
    r_->proxy = true;
    return t(std::move(r));
}

void t::destroy() {
    if (r_->store == nullptr) {
        throw Failure("bigstring_destroy: bigstring is external or already deallocated");
    }
    if (r_->proxy) {
        throw Failure("bigstring_destroy: bigstring has proxy");
    }
    // With no view taken, this record is the storage's only user, so the release function runs
    // here. The null store makes a second destroy raise Failure.
    r_->store.reset();
    r_->data = nullptr;
    r_->length = 0;
}

t create(int64_t length) {
    return t(length);
}

t of_string(std::string_view s) {
    t b = t::allocate(static_cast<int64_t>(s.size()));
    // An empty string_view may hold a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (!s.empty()) {
        std::memcpy(b.data(), s.data(), s.size());
    }
    return b;
}

std::string sub_string(const t& b, int64_t pos, int64_t len) {
    assert(pos >= 0 && len >= 0 && pos + len <= b.length());
    return std::string(reinterpret_cast<const char*>(b.data()) + pos, static_cast<size_t>(len));
}

}  // namespace parenlib::Bigstring
