/*
 * Sizes, writes and reads the three generic answer types, one nested in the next: a full
 * response's form calls the response's, which calls the single response's, which calls the element
 * forms passed as template arguments. In each form, write takes a position and returns the one
 * after its last byte, while read moves a shared cursor forward in place. The bytes carry no field
 * names, so size, write and read of a type have to agree on the order of cases and fields. A
 * change to one of the three needs the same change in the other two.
 */
#pragma once

// The binary forms of queries and answers: the constructor's index byte, then the arguments'
// forms in order (a record: its fields). The generic answers' forms are templates over the
// element forms: `Single_response::Bin_io<A>`, `Response::Bin_io<A, B>`,
// `Full_response::Bin_io<A, B>`, each also taking the forms as further arguments.

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_query.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_control_bin.hpp"
#include "domain/control/live_query_target_bin.hpp"

namespace tolvar::Live_query {

namespace Sym_query_rics {
using Bin_io = wirepack::Binable::S<t>;
}
using Bin_io = wirepack::Binable::S<t>;

namespace detail {
// Shared by every instantiation of a form, so the type name handed to the reading errors does not
// vary with the element types.
inline constexpr std::string_view single_response_location = "live_query.Single_response.t";
inline constexpr std::string_view response_location = "live_query.Response.t";
inline constexpr std::string_view full_response_location = "live_query.Full_response.t";
using sexp_form = wirepack::Bin<parenlib::Sexp::t>;
using string_form = wirepack::Bin<std::string>;

}  // namespace detail

namespace Single_response {
// ElA is a form, not the element type itself; the element type is taken from its value_type.
template <typename ElA>
struct form {
    using A = typename ElA::value_type;
    using value_type = t<A>;
    using items_form = wirepack::Form::list<ElA>;
    static constexpr std::string_view name = detail::single_response_location;

    // The leading 1 is the index byte. An Action_answer whose items take 5 bytes and whose answer
    // takes 3 has size 1 + 5 + 3 = 9.
    static int64_t size(const value_type& r) {
        if (const auto* a = std::get_if<Answer>(&r)) {
            return 1 + detail::sexp_form::size(a->answer);
        }
        if (const auto* a = std::get_if<Action_answer<A>>(&r)) {
            return 1 + items_form::size(a->items) + detail::sexp_form::size(a->answer);
        }
        // The last case uses std::get, which throws std::bad_variant_access if the value holds an
        // alternative not tested above.
        return 1 + detail::string_form::size(std::get<Query_failed>(r).text);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& r) {
        // The byte is the alternative's position in the variant, so reordering t changes the bytes
        // and breaks the match with the case labels in read.
        p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(r.index()));
        if (const auto* a = std::get_if<Answer>(&r)) {
            return detail::sexp_form::write(p, e, a->answer);
        }
        if (const auto* a = std::get_if<Action_answer<A>>(&r)) {
            // The inner write runs first and returns where the answer begins, which puts the items
            // ahead of the answer.
            return detail::sexp_form::write(items_form::write(p, e, a->items), e, a->answer);
        }
        return detail::string_form::write(p, e, std::get<Query_failed>(r).text);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        // The 3 is the number of alternatives, and default stands for index 2, Query_failed.
        // Another alternative needs a higher count and a case of its own.
        switch (wirepack::detail::read_index(c, e, 3, name)) {
        case 0:
            return Answer{detail::sexp_form::read(c, e)};
        case 1: {
            // Read first because the items come first in the bytes. The braces below also evaluate
            // left to right; a parenthesised call would leave the order of two reads unspecified.
            auto items = items_form::read(c, e);
            return Action_answer<A>{std::move(items), detail::sexp_form::read(c, e)};
        }
        default:
            return Query_failed{detail::string_form::read(c, e)};
        }
    }
    // Raises without using its arguments: read consumes the index byte itself, so no reading
    // starts from a tag taken earlier.
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
// ElA can be replaced to encode the elements differently, but its value_type must still be A,
// because form derives its variant from ElA.
template <typename A, typename ElA = wirepack::Bin<A>>
using Bin_io = wirepack::Binable::S<t<A>, form<ElA>>;
}  // namespace Single_response

namespace Response {
// ElA serves only the arb pairs and ElB only the system response. The symbol pairs use
// std::monostate as their element type, so neither parameter affects their bytes.
template <typename ElA, typename ElB>
struct form {
    using A = typename ElA::value_type;
    using B = typename ElB::value_type;
    using value_type = t<A, B>;
    using sym_pairs = wirepack::Form::list<
        wirepack::Form::pair<Identifier::Bin_form<Symbol::Reuters>,
                             Single_response::form<wirepack::Bin<std::monostate>>>>;
    using arb_pairs = wirepack::Form::list<
        wirepack::Form::pair<Identifier::Bin_form<Arb_id>, Single_response::form<ElA>>>;
    using texts_form = wirepack::Form::list<detail::string_form>;
    using system_form = Single_response::form<ElB>;
    static constexpr std::string_view name = detail::response_location;

    // An Arb_response with 20 bytes of pairs and 4 of texts has size 1 + 20 + 4 = 25. The nested
    // single responses count their own index bytes, so those are not added here.
    static int64_t size(const value_type& r) {
        if (const auto* x = std::get_if<Sym_response>(&r)) {
            return 1 + sym_pairs::size(x->responses);
        }
        if (const auto* x = std::get_if<Arb_response<A>>(&r)) {
            return 1 + arb_pairs::size(x->responses) + texts_form::size(x->texts);
        }
        return 1 + system_form::size(std::get<System_response<B>>(r).response);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& r) {
        p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(r.index()));
        if (const auto* x = std::get_if<Sym_response>(&r)) {
            return sym_pairs::write(p, e, x->responses);
        }
        if (const auto* x = std::get_if<Arb_response<A>>(&r)) {
            // Pairs first, then texts; read takes them back in the same order.
            return texts_form::write(arb_pairs::write(p, e, x->responses), e, x->texts);
        }
        // The nested response writes its own index after this one, so a System_response holding a
        // Query_failed starts with the bytes 2, 2.
        return system_form::write(p, e, std::get<System_response<B>>(r).response);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        switch (wirepack::detail::read_index(c, e, 3, name)) {
        case 0:
            return Sym_response{sym_pairs::read(c, e)};
        case 1: {
            auto responses = arb_pairs::read(c, e);
            return Arb_response<A>{std::move(responses), texts_form::read(c, e)};
        }
        // Index 2, the last of the three alternatives counted in the call above.
        default:
            return System_response<B>{system_form::read(c, e)};
        }
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
template <typename A, typename B, typename ElA = wirepack::Bin<A>, typename ElB = wirepack::Bin<B>>
using Bin_io = wirepack::Binable::S<t<A, B>, form<ElA, ElB>>;
}  // namespace Response

namespace Full_response {
// A record, not a variant: it adds no index byte, so its first byte is already the index of the
// inner response.
template <typename ElA, typename ElB>
struct form {
    using value_type = t<typename ElA::value_type, typename ElB::value_type>;
    using response_form = Response::form<ElA, ElB>;
    using span_form = wirepack::Bin<double>;
    static constexpr std::string_view name = detail::full_response_location;

    static int64_t size(const value_type& r) {
        return response_form::size(r.fr_response) + span_form::size(r.fr_span);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& r) {
        // The span starts where the inner write of the response ended.
        return span_form::write(response_form::write(p, e, r.fr_response), e, r.fr_span);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        // Built empty and then filled field by field, which needs a default-constructible record.
        // The two reads share the cursor, so swapping them would decode the span from the
        // response's bytes.
        value_type r;
        r.fr_response = response_form::read(c, e);
        r.fr_span = span_form::read(c, e);
        return r;
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
template <typename A, typename B, typename ElA = wirepack::Bin<A>, typename ElB = wirepack::Bin<B>>
using Bin_io = wirepack::Binable::S<t<A, B>, form<ElA, ElB>>;
}  // namespace Full_response

}  // namespace tolvar::Live_query
