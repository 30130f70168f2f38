/*
 * Models live queries and their answers, and converts both to and from S-expressions. Queries are
 * plain variants whose descriptions drive derived converters. Answers are templates, so they are
 * read in two stages: a raw, non-generic twin checks the constructor and its argument count, then
 * the caller's element converters are applied to the payloads. The layers nest, with Full_response
 * calling Response and Response calling Single_response, and the element converters are passed
 * down through each of them.
 */
#pragma once

// Queries sent over the live control channel and the answers to them. Every type has an
// S-expression form (constant constructors as atoms, others as flat lists of the name and the
// arguments, names also read with a lower-case first letter) and a binary form (the index
// byte, then the arguments). The answers are generic over the items that action answers list:
// their converters take the element converters first (text) or the element forms as template
// arguments (binary). Nothing here answers a query.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/control/live_query_control.hpp"
#include "domain/control/live_query_target.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/symbol/identifier/reuters.hpp"

namespace tolvar::Live_query {

namespace Sym_query_rics {
struct All : Constant_case<All> {};
struct Exact {
    // Gives Exact a default value; it is a stand-by until a real identifier is assigned.
    Symbol::Reuters::t ric = Identifier_field::placeholder<Symbol::Reuters>();
    bool operator==(const Exact&) const = default;
};
TOLVAR_FIELD_CASE(Exact_list, std::vector<Symbol::Reuters::t>, rics);
using t = std::variant<All, Exact, Exact_list>;
// The identifiers need an explicit converter, given through arg, one for the single identifier and
// a list version of it for Exact_list. The binary form begins with the constructor's index, so
// inserting or reordering constructors changes the meaning of bytes already written.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.Sym_query_rics.t", case_<All>("All"),
        case_<Exact>("Exact", arg<Identifier_field::conv<Symbol::Reuters>>(&Exact::ric)),
        case_<Exact_list>(
            "Exact_list",
            arg<detail::list_conv<Identifier_field::conv<Symbol::Reuters>>>(&Exact_list::rics)));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Sym_query_rics

// Pairs a choice of identifiers with a query that stays an uninterpreted S-expression, so a
// malformed query inside is not noticed when this is read.
struct Sym_query {
    Sym_query_rics::t rics;
    parenlib::Sexp::t query;
    bool operator==(const Sym_query&) const = default;
};
// Like Sym_query, but addressed by a Target; the inner query is again kept as it came.
struct Arb_query {
    Target::t target;
    parenlib::Sexp::t query;
    bool operator==(const Arb_query&) const = default;
};
TOLVAR_FIELD_CASE(System_query, parenlib::Sexp::t, query);
TOLVAR_FIELD_CASE(Doit, Control_message::t, command);
struct Alert_stream : Constant_case<Alert_stream> {};
TOLVAR_FIELD_CASE(Assert_pts_name, std::string, name);
using t = std::variant<Sym_query, Arb_query, System_query, Doit, Alert_stream, Assert_pts_name>;
// Arguments follow the constructor's name in the order given here, without field names. A
// Sym_query for All with the query foo is therefore written (Sym_query All foo), and swapping the
// two members in this description would change the form.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.t",
        case_<Sym_query>("Sym_query", &Sym_query::rics, arg<detail::sexp_conv>(&Sym_query::query)),
        case_<Arb_query>("Arb_query", &Arb_query::target,
                         arg<detail::sexp_conv>(&Arb_query::query)),
        case_<System_query>("System_query", arg<detail::sexp_conv>(&System_query::query)),
        case_<Doit>("Doit", &Doit::command), case_<Alert_stream>("Alert_stream"),
        case_<Assert_pts_name>("Assert_pts_name", &Assert_pts_name::name));
}
parenlib::Sexp::t sexp_of_t(const t& q);
// The declared reader, with every conversion failure raised again as "specific error: %s, in
// %s" (the failure's exception in human form, the sub-expression at fault in human form),
// carrying the whole input.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

namespace Single_response {
TOLVAR_FIELD_CASE(Answer, parenlib::Sexp::t, answer);
// The items are typed by the caller's A, while the accompanying answer remains a plain
// S-expression whatever A is.
template <typename A>
struct Action_answer {
    std::vector<A> items;
    parenlib::Sexp::t answer;
    bool operator==(const Action_answer&) const = default;
};
TOLVAR_FIELD_CASE(Query_failed, std::string, text);
template <typename A>
using t = std::variant<Answer, Action_answer<A>, Query_failed>;

template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& r);
// A is exactly what the converter returns, so the converter has to return its item by value: a
// reference type could not be the element of the items vector.
template <typename F>
auto t_of_sexp(F&& a_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>;
}  // namespace Single_response

namespace Response {
using unit_response = Single_response::t<std::monostate>;
// Items in these answers carry no information, hence the unit type. The pairs are a vector and not
// a map, so their order and any repeated identifier are kept.
struct Sym_response {
    std::vector<std::pair<Symbol::Reuters::t, unit_response>> responses;
    bool operator==(const Sym_response&) const = default;
};
// Holds one answer per pair plus free texts. As in Sym_response, nothing here rules out repeated
// identifiers.
template <typename A>
struct Arb_response {
    std::vector<std::pair<Arb_id::t, Single_response::t<A>>> responses;
    std::vector<std::string> texts;
    bool operator==(const Arb_response&) const = default;
};
// Wraps a single answer without an identifier. Its item type B is separate from the A of
// Arb_response, which is why the converters of Response come in twos.
template <typename B>
struct System_response {
    Single_response::t<B> response;
    bool operator==(const System_response&) const = default;
};
template <typename A, typename B>
using t = std::variant<Sym_response, Arb_response<A>, System_response<B>>;

template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r);
// Both result types are worked out from the two converters, so both must be passed even if the
// input turns out to hold a constructor that uses neither.
template <typename FA, typename FB>
auto t_of_sexp(FA&& a_of_sexp, FB&& b_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<FA&, const parenlib::Sexp::t&>,
         std::invoke_result_t<FB&, const parenlib::Sexp::t&>>;
}  // namespace Response

namespace Full_response {
// A default value holds an empty Sym_response, the variant's first alternative, and a zero span.
// The reader below starts from such a value and fills it in.
template <typename A, typename B>
struct t {
    Response::t<A, B> fr_response;
    plinth::Span::t fr_span = 0.0;
    bool operator==(const t&) const = default;
};
template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r);
// The record reader: fields in any order, each once, both required, no other field while the
// extra-field check is on; values are converted in input order.
template <typename FA, typename FB>
auto t_of_sexp(FA&& a_of_sexp, FB&& b_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<FA&, const parenlib::Sexp::t&>,
         std::invoke_result_t<FB&, const parenlib::Sexp::t&>>;
}  // namespace Full_response

// ---- implementation ----

namespace detail {
// The shapes of the generic answers with their payload left as S-expressions: the declared
// readers check names and argument counts with the exact failures, then the payloads are
// converted in argument order.
namespace Single_raw {
struct Answer {
    parenlib::Sexp::t answer;
};
// Both arguments are kept raw, so a list that is no valid item list still passes this stage and
// fails only when the items are converted.
struct Action_answer {
    parenlib::Sexp::t items;
    parenlib::Sexp::t answer;
};
struct Query_failed {
    parenlib::Sexp::t text;
};
using t = std::variant<Answer, Action_answer, Query_failed>;
// The location is that of the public type, not of this raw one, so failures found at this stage
// name live_query.Single_response.t. The constructor names and argument counts must match what
// Single_response::sexp_of_t writes, or written answers could not be read back.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.Single_response.t", case_<Answer>("Answer", arg<sexp_conv>(&Answer::answer)),
        case_<Action_answer>("Action_answer", arg<sexp_conv>(&Action_answer::items),
                             arg<sexp_conv>(&Action_answer::answer)),
        case_<Query_failed>("Query_failed", arg<sexp_conv>(&Query_failed::text)));
}
}  // namespace Single_raw

namespace Response_raw {
struct Sym_response {
    parenlib::Sexp::t responses;
};
struct Arb_response {
    parenlib::Sexp::t responses;
    parenlib::Sexp::t texts;
};
struct System_response {
    parenlib::Sexp::t response;
};
using t = std::variant<Sym_response, Arb_response, System_response>;
// Kept in step with Response::sexp_of_t by hand: one argument for Sym_response and
// System_response, two for Arb_response, pairs before texts.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.Response.t",
        case_<Sym_response>("Sym_response", arg<sexp_conv>(&Sym_response::responses)),
        case_<Arb_response>("Arb_response", arg<sexp_conv>(&Arb_response::responses),
                            arg<sexp_conv>(&Arb_response::texts)),
        case_<System_response>("System_response", arg<sexp_conv>(&System_response::response)));
}
}  // namespace Response_raw

namespace Full_raw {
struct t {
    parenlib::Sexp::t fr_response;
    parenlib::Sexp::t fr_span;
};
// Both values pass through unconverted, so reading this record tests the fields' names and
// structure and never the contents of the values.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("live_query.Full_response.t",
                               parenlib::field("fr_response", &t::fr_response).conv<sexp_conv>(),
                               parenlib::field("fr_span", &t::fr_span).conv<sexp_conv>());
}
}  // namespace Full_raw

Single_raw::t single_raw_of_sexp(const parenlib::Sexp::t& s);
Response_raw::t response_raw_of_sexp(const parenlib::Sexp::t& s);
Full_raw::t full_raw_of_sexp(const parenlib::Sexp::t& s);

// The values of the first (name value) elements named `fr_response` and `fr_span`, in input
// order, up to the first element the record reader refuses on sight: the values the record
// reader converts, in its order.
std::vector<std::pair<bool, parenlib::Sexp::t>> full_values_in_order(const parenlib::Sexp::t& s);

// (id response) pairs of the response list; another size fails with the location of
// Response.t.
template <typename Id, typename F>
auto response_pairs_of_sexp(Id&& id_of_sexp, F&& response_of_sexp, const parenlib::Sexp::t& s) {
    return parenlib::Conv::list_of_sexp(
        [&](const parenlib::Sexp::t& pair) {
            // Checked before the items are indexed; an atom or a list of any other length is
            // refused.
            if (!pair.is_list() || pair.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected("live_query.Response.t", 2, pair);
            }
            // The identifier gets its own statement because C++ leaves the evaluation order of
            // function arguments open. As two arguments of std::pair, either conversion could run
            // first, and the failure reported for a doubly bad pair would be undefined.
            auto id = id_of_sexp(pair.items()[0]);
            return std::pair(std::move(id), response_of_sexp(pair.items()[1]));
        },
        s);
}
// Writes the identifier as an atom straight from its text(), so Id must offer that method. An
// empty vector gives an empty list.
template <typename Id, typename R, typename F>
parenlib::Sexp::t sexp_of_response_pairs(const std::vector<std::pair<Id, R>>& pairs,
                                         F&& sexp_of_r) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(pairs.size());
    for (const auto& [id, r] : pairs) {
        items.push_back(parenlib::Sexp::list({parenlib::Sexp::atom(id.text()), sexp_of_r(r)}));
    }
    return parenlib::Sexp::list(std::move(items));
}
}  // namespace detail

namespace Single_response {

// Writes the constructor's name followed by its arguments. Items x and y with the answer z give
// (Action_answer (x y) z): the items stay together in one inner list and the answer follows
// unchanged.
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& r) {
    if (const auto* a = std::get_if<Answer>(&r)) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("Answer"), a->answer});
    }
    if (const auto* a = std::get_if<Action_answer<A>>(&r)) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("Action_answer"),
                                     parenlib::Conv::sexp_of_list(sexp_of_a, a->items), a->answer});
    }
    // The two other alternatives have been ruled out above, so the get finds Query_failed.
    return parenlib::Sexp::list({parenlib::Sexp::atom("Query_failed"),
                                 parenlib::Conv::sexp_of_string(std::get<Query_failed>(r).text)});
}

template <typename F>
auto t_of_sexp(F&& a_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<F&, const parenlib::Sexp::t&>> {
    using A = std::invoke_result_t<F&, const parenlib::Sexp::t&>;
    // Held in a non-const local so that the raw answer can be moved out below instead of copied.
    detail::Single_raw::t raw = detail::single_raw_of_sexp(s);
    if (auto* a = std::get_if<detail::Single_raw::Answer>(&raw)) {
        return Answer{std::move(a->answer)};
    }
    if (auto* a = std::get_if<detail::Single_raw::Action_answer>(&raw)) {
        // Braces evaluate their elements from left to right, so a bad item fails before the answer
        // is moved.
        return Action_answer<A>{parenlib::Conv::list_of_sexp(a_of_sexp, a->items),
                                std::move(a->answer)};
    }
    return Query_failed{
        parenlib::Conv::string_of_sexp(std::get<detail::Single_raw::Query_failed>(raw).text)};
}

}  // namespace Single_response

namespace Response {

// Chooses the constructor and leaves each answer to Single_response, passing sexp_of_a for arbs
// and sexp_of_b for the system. Sym_response uses neither and supplies a unit converter of its
// own.
template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r) {
    if (const auto* x = std::get_if<Sym_response>(&r)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("Sym_response"),
             detail::sexp_of_response_pairs(x->responses, [](const unit_response& u) {
                 return Single_response::sexp_of_t<std::monostate>(
                     [](std::monostate) { return parenlib::Conv::sexp_of_unit(); }, u);
             })});
    }
    if (const auto* x = std::get_if<Arb_response<A>>(&r)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("Arb_response"),
             detail::sexp_of_response_pairs(x->responses,
                                            [&](const Single_response::t<A>& one) {
                                                return Single_response::sexp_of_t<A>(sexp_of_a,
                                                                                     one);
                                            }),
             parenlib::Conv::sexp_of_list(parenlib::Conv::sexp_of_string, x->texts)});
    }
    return parenlib::Sexp::list(
        {parenlib::Sexp::atom("System_response"),
         Single_response::sexp_of_t<B>(sexp_of_b, std::get<System_response<B>>(r).response)});
}

template <typename FA, typename FB>
auto t_of_sexp(FA&& a_of_sexp, FB&& b_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<FA&, const parenlib::Sexp::t&>,
         std::invoke_result_t<FB&, const parenlib::Sexp::t&>> {
    using A = std::invoke_result_t<FA&, const parenlib::Sexp::t&>;
    using B = std::invoke_result_t<FB&, const parenlib::Sexp::t&>;
    // After this the constructor and its argument count are known to be right, so the branches
    // below deal only with payloads.
    detail::Response_raw::t raw = detail::response_raw_of_sexp(s);
    if (auto* x = std::get_if<detail::Response_raw::Sym_response>(&raw)) {
        return Sym_response{detail::response_pairs_of_sexp(
            [](const parenlib::Sexp::t& id) { return Symbol::Reuters::t_of_sexp(id); },
            [](const parenlib::Sexp::t& one) {
                return Single_response::t_of_sexp(
                    [](const parenlib::Sexp::t& u) {
                        // Called for its check alone: anything but the unit form fails here, and
                        // monostate then stands for the value.
                        parenlib::Conv::unit_of_sexp(u);
                        return std::monostate{};
                    },
                    one);
            },
            x->responses)};
    }
    if (auto* x = std::get_if<detail::Response_raw::Arb_response>(&raw)) {
        // Finished before the texts are looked at, so when both arguments are bad the failure
        // comes from the pairs.
        auto responses = detail::response_pairs_of_sexp(
            [](const parenlib::Sexp::t& id) { return Arb_id::t_of_sexp(id); },
            [&](const parenlib::Sexp::t& one) {
                return Single_response::t_of_sexp(a_of_sexp, one);
            },
            x->responses);
        return Arb_response<A>{std::move(responses), parenlib::Conv::list_of_sexp(
                                                         parenlib::Conv::string_of_sexp, x->texts)};
    }
    // The last constructor left, so the get can't miss; its payload is read as one answer with the
    // converter for B.
    return System_response<B>{Single_response::t_of_sexp(
        b_of_sexp, std::get<detail::Response_raw::System_response>(raw).response)};
}

}  // namespace Response

namespace Full_response {

// Writes both fields every time, the response first, and a zero span is not left out. The reader
// requires both, so dropping a default value here would make the output unreadable.
template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r) {
    return parenlib::Sexp::list(
        {parenlib::Sexp::list({parenlib::Sexp::atom("fr_response"),
                               Response::sexp_of_t<A, B>(sexp_of_a, sexp_of_b, r.fr_response)}),
         parenlib::Sexp::list(
             {parenlib::Sexp::atom("fr_span"), plinth::Span::sexp_of_t(r.fr_span)})});
}

// Walks the input twice: once to convert the values found, once to check the record as a whole.
// For ((fr_span x) (fr_response y)) with both values bad, the failure is that of x, since it comes
// first in the input, although fr_response is declared first.
template <typename FA, typename FB>
auto t_of_sexp(FA&& a_of_sexp, FB&& b_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::invoke_result_t<FA&, const parenlib::Sexp::t&>,
         std::invoke_result_t<FB&, const parenlib::Sexp::t&>> {
    using A = std::invoke_result_t<FA&, const parenlib::Sexp::t&>;
    using B = std::invoke_result_t<FB&, const parenlib::Sexp::t&>;
    // Fields not found in the input keep their defaults for now; the check at the end keeps such a
    // value from being returned.
    t<A, B> out;
    // The values first, in the record reader's order, so the first bad value fails first;
    // then the record's own checks.
    for (const auto& [is_response, value] : detail::full_values_in_order(s)) {
        if (is_response) {
            out.fr_response = Response::t_of_sexp(a_of_sexp, b_of_sexp, value);
        } else {
            out.fr_span = plinth::Span::t_of_sexp(value);
        }
    }
    // Run for its failures only, and its result is dropped. Without it an input lacking fr_span
    // would come back as a valid response with a span of 0.0. It comes after the loop so that a
    // bad value is reported ahead of a structural fault such as a missing field.
    detail::full_raw_of_sexp(s);
    return out;
}

}  // namespace Full_response

}  // namespace tolvar::Live_query
