#pragma once

// The binary forms of the argument converters: an S-expression in the base library's form of
// S-expressions, a list as its elements' form.

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/market/identifier_field_bin.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Live_query::detail::sexp_conv, parenlib::Sexp::t> {
    using type = wirepack::Bin<parenlib::Sexp::t>;
};
template <typename C>
struct wirepack::detail::converter_form<
    tolvar::Live_query::detail::list_conv<C>,
    typename tolvar::Live_query::detail::list_conv<C>::value_type> {
    using type = wirepack::Form::list<form_of_converter<C, typename C::value_type>>;
};
