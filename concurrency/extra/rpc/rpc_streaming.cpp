/*
 * Holds the streaming helpers that do not depend on an RPC's own types, so they need not be
 * templates.
 */
#include "concurrency/extra/rpc/rpc_streaming.hpp"

#include "base/plinth/lib/containers/containers_bin.hpp"

namespace nimbic::Rpc::detail::Streaming_rpc::detail {

// The error names the result type's sum tag, with `pos` as the offset of the offending byte.
void bad_result_index(int64_t pos) {
    throw wirepack::Common::Read_error(
        wirepack::Common::Read_error_code::Sum_tag{std::string(plinth::Bin_forms::result_name)},
        pos);
}

Rpc_result::t<Protocol::Stream_response_data::t> read_response_data(const Bigstring& b) {
    return of_bigstring(Protocol::Stream_response_data::Bin_io::bin_t, b,
                        Location::client_streaming_response);
}

Bigstring stream_query(const Protocol::Stream_query::t& q) {
    return to_bigstring(Protocol::Stream_query::Bin_io::bin_t, q);
}

}  // namespace nimbic::Rpc::detail::Streaming_rpc::detail
