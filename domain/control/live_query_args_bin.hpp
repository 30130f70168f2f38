#pragma once

// The binary forms of the argument converters: an identifier as its string (read unchecked),
// an S-expression in the base library's form of S-expressions.

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/market/identifier_bin.hpp"

template <typename Unit>
struct wirepack::detail::converter_form<tolvar::Live_query::detail::id_conv<Unit>,
                                        typename tolvar::Identifier::Make<Unit>::t> {
    using type = tolvar::Identifier::Bin_form<Unit>;
};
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
