/*
 * Hands out views of one reused buffer, and converts version numbers exactly as plain integers.
 * The allocator is a closure whose calls all return views starting at position 0, so a later
 * call's view overlaps an earlier one until the buffer is replaced.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_version.hpp"

#include <memory>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::Versioned_typed_tcp {

std::string Bigsubstring_allocator_got_invalid_requested_size::generic_text() const {
    return "Versioned_typed_tcp.Bigsubstring_allocator_got_invalid_requested_size(" +
           std::to_string(requested_size()) + ")";
}

allocation_function bigsubstring_allocator(allocator_options o) {
    // Copies of the returned function share this pointer, so a buffer grown through one copy
    // serves them all.
    auto buffer =
        std::make_shared<plinth::Bigstring::t>(plinth::Bigstring::create(o.initial_buffer_size));
    return [buffer](int64_t n) {
        if (n < 1) {
            throw Bigsubstring_allocator_got_invalid_requested_size(n);
        }
        const int64_t length = buffer->length();
        // With 512 bytes, a request for 600 allocates max(600, 1024) = 1024, and one for 3000
        // allocates 3000.
        if (n > length) {
            *buffer = plinth::Bigstring::create(plinth::Int::max(n, 2 * length));
        }
        return plinth::Bigsubstring::t{*buffer, 0, n};
    };
}

Offered_version_mode offered_version_mode = Offered_version_mode::Test;

namespace Version {
t t_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Int::t_of_sexp(s);
}
parenlib::Sexp::t sexp_of_t(t v) {
    return plinth::Int::sexp_of_t(v);
}
}  // namespace Version

namespace detail {
void register_version_exceptions() {
    parenlib::Exn_magic::register1<Bigsubstring_allocator_got_invalid_requested_size>(
        "versioned_typed_tcp.Bigsubstring_allocator_got_invalid_requested_size",
        parenlib::Conv::sexp_of_int64);
}
}  // namespace detail

}  // namespace nimbic::Versioned_typed_tcp
