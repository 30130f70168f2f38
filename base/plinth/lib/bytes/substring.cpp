/*
 * Copies a checked range of one byte string over part of another, whose size stays the same, and
 * raises when the range does not fit there.
 */
#include "base/plinth/lib/bytes/substring.hpp"

#include <cstring>

namespace plinth::Make_substring {

void Blit::string_string(std::string_view src, std::string& dst, blit_options o) {
    auto [src_pos, len] = Ordered_collection_common::get_pos_len_exn(
        static_cast<int64_t>(src.size()), {o.src_pos, o.src_len});
    if (o.dst_pos < 0 || o.dst_pos > static_cast<int64_t>(dst.size()) - len) {
        throw parenlib::Invalid_argument("String.blit");
    }
    if (len > 0) {
        // memmove keeps the copy correct when src views dst itself.
        std::memmove(dst.data() + o.dst_pos, src.data() + src_pos, static_cast<size_t>(len));
    }
}

}  // namespace plinth::Make_substring
