#pragma once

// The pieces every typed versioned connection shares: protocol version numbers, the allocator
// that hands out views of one reused byte buffer (messages are marshalled into such views and
// bodies are read into them), and the process-wide choice of which versions a hello offers.

#include <cstdint>
#include <functional>

#include "base/plinth/lib/bytes/substring.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace nimbic::Versioned_typed_tcp {

// Raised by an allocation function for a requested size below 1.
class Bigsubstring_allocator_got_invalid_requested_size
    : public parenlib::Exn_magic::exn<Bigsubstring_allocator_got_invalid_requested_size, int64_t> {
public:
    using exn::exn;
    int64_t requested_size() const { return std::get<0>(carried()); }
    std::string generic_text() const override;
};

// Views of the first n bytes of one buffer, which is replaced by a larger one (at least twice
// as long, contents not copied) when a request does not fit; views keep their buffer alive.
using allocation_function = std::function<plinth::Bigsubstring::t(int64_t)>;
struct allocator_options {
    int64_t initial_buffer_size = 512;
};
allocation_function bigsubstring_allocator(allocator_options o = {});

// Which versions a hello offers: each direction's newest (`Test`) or production version.
enum class Offered_version_mode { Test, Production };
extern Offered_version_mode offered_version_mode;

// A protocol version number: the native integer, any value.
namespace Version {
using t = int64_t;
inline t min(t a, t b) {
    return plinth::Int::min(a, b);
}
inline constexpr t of_int(int64_t i) {
    return i;
}
inline constexpr int64_t to_int(t v) {
    return v;
}
// The key description: the integer's, whose keys take the integer's binary form.
using Key = plinth::Int::description;
inline int64_t hash(t v) {
    return plinth::Int::hash(v);
}
inline int64_t compare(t a, t b) {
    return plinth::Int::compare(a, b);
}
// The integer's hashing group: its tables and hash sets (with their binary forms) are the
// integer's.
PLINTH_HASHABLE_BINABLE(Key);
t t_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(t v);
using Bin_io = wirepack::Binable::S<int64_t>;
}  // namespace Version

namespace detail {
void register_version_exceptions();
}  // namespace detail

}  // namespace nimbic::Versioned_typed_tcp
