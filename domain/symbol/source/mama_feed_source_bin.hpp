#pragma once

// The binary forms of the middleware's sources: a constructor's 4-byte tag word, then its
// payload; an exchange in the form of Fixnetix exchange codes.

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/source/fixnetix_feed_bin.hpp"
#include "domain/symbol/source/mama_feed_source.hpp"

template <>
struct wirepack::detail::converter_form<
    tolvar::Symbol::Mama::Feed::detail::standard_payload_conv,
    tolvar::Symbol::Mama::Feed::detail::standard_payload_conv::value_type> {
    using type = Form::pair<Bin<tolvar::Symbol::Mama::Feed::fixnetix_dc>,
                            tolvar::Symbol::Fixnetix_feed::Bin_form>;
};

namespace tolvar::Symbol::Mama::Feed {
namespace detail {
// Serves the sources' own form: a B-PIPE feed writes the bytes of the source it is.
using Bpipe_feed_bin_io = wirepack::Binable::S<bpipe_feed>;
}  // namespace detail
using Fixnetix_dc_bin_io = wirepack::Binable::S<fixnetix_dc>;
using Fixnetix_feed_bin_io = wirepack::Binable::S<fixnetix_feed>;
using Source_bin_io = wirepack::Binable::S<source>;
}  // namespace tolvar::Symbol::Mama::Feed
