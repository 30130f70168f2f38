/*
 * Builds a closed sum of nine instrument kinds over a symbol module, with its order, its
 * S-expression and binary converters, and a mapping to another symbol type. Seven kinds carry
 * nothing; for a future spread or an option, the operations handle the constructor and pass the
 * payload on to the spread module or the contract family. The variant's index ties the parts
 * together: it selects the name when writing, the case when reading, the byte in the binary form
 * and, except for options, the flat kind. The variant, the name tables and the numbered cases must
 * therefore change together.
 */
#pragma once

// What kind of thing an instrument is. Two kinds name other instruments: a future spread its
// legs, an option (through its contract's underlying) what it is written on; so the kind is
// generic over the symbol module S (`t`, `compare`, `sexp_of_t`, `t_of_sexp`, and a binary
// form: an identifier's, else `wirepack::Bin<S::t>`).
//
// The option contracts build on this layer, so the kind takes their family as `Contract`:
// `Contract<S>` gives `t`, `compare`, `sexp_of_t`, `t_of_sexp`, `Bin_io`, `flat_kind` (the
// flat kind named by the underlying) and `map<R>(c, f)` (the contract over R, f applied to the
// underlying's symbol).
//
//   using K = Kind::Make<Reuters, Options_family>;
//   K::t k = K::Future_spread{K::Other{}};

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/market/dirpair.hpp"
#include "domain/market/dirpair_bin.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/kind/kind_flat.hpp"

namespace tolvar::Symbol::Kind {

namespace detail {

// Exists for its return type: `Make` applies decltype to the call and takes the `type` inside. A
// module derived from `Identifier::Make` of itself, as `Reuters` is, gets the identifier form; any
// other module needs a `wirepack::Bin` for its `t`.
template <typename S>
auto symbol_form() {
    if constexpr (std::is_base_of_v<Identifier::Make<S>, S>) {
        return std::type_identity<Identifier::Bin_form<S>>{};
    } else {
        return std::type_identity<wirepack::Bin<typename S::t>>{};
    }
}

// The constructor named by `text` as written (also with a lower-case first letter), or -1.
template <std::size_t N>
int64_t find_name(const std::string& text, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (parenlib::detail::names_constructor(text, names[i])) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// Reads a sum whose constructors are `names`, those flagged in `takes_arg` with exactly one
// argument: returns the constructor's index and its argument (none for a constant).
template <std::size_t N>
std::pair<std::size_t, const parenlib::Sexp::t*>
read_sum(std::string_view location, const std::array<std::string_view, N>& names,
         const std::array<bool, N>& takes_arg, const parenlib::Sexp::t& s) {
    namespace E = parenlib::Conv_error;
    // An atom can name just a constructor without argument: "Future" gives index 3 and a null
    // pointer, while a bare "Option" is an error.
    if (s.is_atom()) {
        const int64_t i = find_name(s.text(), names);
        if (i < 0) {
            E::unexpected_stag(location, s);
        }
        if (takes_arg[i]) {
            E::stag_takes_args(location, s);
        }
        return {static_cast<std::size_t>(i), nullptr};
    }
    const auto& xs = s.items();
    if (xs.empty()) {
        E::empty_list_invalid_sum(location, s);
    }
    if (xs[0].is_list()) {
        E::nested_list_invalid_sum(location, s);
    }
    const int64_t i = find_name(xs[0].text(), names);
    if (i < 0) {
        E::unexpected_stag(location, s);
    }
    // A constant in parentheses, such as (Future), is refused here, before the items are counted.
    if (!takes_arg[i]) {
        E::stag_no_args(location, s);
    }
    // Two items are the name and its one argument; (Option a b) has three and fails.
    if (xs.size() != 2) {
        E::stag_incorrect_n_args(location, xs[0].text(), s);
    }
    // The pointer refers into the items of `s` and owns nothing, so it is valid no longer than
    // they are. It is non-null exactly for the constructors flagged in `takes_arg`, which callers
    // rely on when they dereference it.
    return {static_cast<std::size_t>(i), &xs[1]};
}

inline constexpr std::string_view kind_location = "symbol.Kind.T.t";
inline constexpr std::string_view spread_location = "symbol.Kind.Future_spread.t";
// A name's position is the variant index of its kind: `sexp_of_t` indexes this array with it, and
// `t_of_sexp` switches on it.
inline constexpr std::array<std::string_view, 9> kind_names = {
    "Domestic_equity", "Foreign_equity", "Forward",   "Future", "Future_spread",
    "Index",           "Currency",       "Commodity", "Option"};
// True at 4 and 8, Future_spread and Option, the two cases of `t_of_sexp` that dereference the
// argument.
inline constexpr std::array<bool, 9> kind_takes_arg = {false, false, false, false, true,
                                                       false, false, false, true};
inline constexpr std::array<std::string_view, 2> spread_names = {"One_by_one_calendar_spread",
                                                                 "Other"};
inline constexpr std::array<bool, 2> spread_takes_arg = {true, false};

}  // namespace detail

// Each symbol module gets its own set of types: `Future` over one symbol is a different type from
// `Future` over another, which is why `map` rebuilds even the kinds that hold no symbol.
template <typename S, template <typename> class Contract>
struct Make {
    using symbol = typename S::t;
    using contract = typename Contract<S>::t;
    using Symbol_form = typename decltype(detail::symbol_form<S>())::type;

    // Long the `buy` leg and short the `sell` leg, one unit each.
    struct One_by_one_calendar_spread {
        Dirpair::t<symbol> legs;
    };
    struct Other {};
    using future_spread = std::variant<One_by_one_calendar_spread, Other>;

    struct Domestic_equity {};
    struct Foreign_equity {};
    struct Forward {};
    struct Future {};
    // The constructor, and the future-spread module: the spread's order, converters and binary
    // form (no `map`: the kind's maps spreads).
    struct Future_spread {
        using t = future_spread;
        t spread;

        // The constructor decides first, so a calendar spread sorts before Other. Legs are
        // compared just between two calendar spreads, with S supplying the order of symbols, and
        // two Others are equal.
        static int compare(const t& a, const t& b) {
            if (a.index() != b.index()) {
                return a.index() < b.index() ? -1 : 1;
            }
            if (const auto* x = std::get_if<One_by_one_calendar_spread>(&a)) {
                return Dirpair::compare(
                    [](const symbol& l, const symbol& r) {
                        return static_cast<int>(S::compare(l, r));
                    },
                    x->legs, std::get<One_by_one_calendar_spread>(b).legs);
            }
            return 0;
        }
        static parenlib::Sexp::t sexp_of_t(const t& x) {
            if (const auto* o = std::get_if<One_by_one_calendar_spread>(&x)) {
                return parenlib::Sexp::list(
                    {parenlib::Sexp::atom(std::string(detail::spread_names[0])),
                     Dirpair::sexp_of_t([](const symbol& y) { return S::sexp_of_t(y); }, o->legs)});
            }
            return parenlib::Sexp::atom(std::string(detail::spread_names[1]));
        }
        static t t_of_sexp(const parenlib::Sexp::t& s) {
            const auto [i, arg] = detail::read_sum(detail::spread_location, detail::spread_names,
                                                   detail::spread_takes_arg, s);
            // Other comes with a null argument, so it has to return before `*arg` is used below.
            if (i == 1) {
                return Other{};
            }
            // A `No_variant_match` raised while the legs are read, whether by the pair or by S, is
            // reported instead as no matching variant found, with the text and expression it
            // carries. Other exceptions pass through unchanged.
            try {
                return One_by_one_calendar_spread{Dirpair::t_of_sexp(
                    [](const parenlib::Sexp::t& y) { return S::t_of_sexp(y); }, *arg)};
            } catch (const parenlib::Conv_error::No_variant_match& e) {
                parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
            }
        }

        // The index byte, then a calendar spread's legs.
        struct Bin_form {
            using value_type = future_spread;
            using Legs = typename Dirpair::detail::form<Symbol_form, plinth::Common::immutable,
                                                        Dirpair::detail::any_location>;
            static constexpr std::string_view name = detail::spread_location;
            // Must count exactly what `write` puts down: one byte for Other, one byte plus the
            // legs for a calendar spread.
            static int64_t size(const value_type& x) {
                const auto* o = std::get_if<One_by_one_calendar_spread>(&x);
                return 1 + (o ? Legs::size(o->legs) : 0);
            }
            static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
                p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(x.index()));
                const auto* o = std::get_if<One_by_one_calendar_spread>(&x);
                return o ? Legs::write(p, e, o->legs) : p;
            }
            static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
                // The 2 is the number of constructors. Index 1 ends the value there, while index 0
                // means the legs come next in the buffer.
                if (wirepack::detail::read_index(c, e, 2, name) == 1) {
                    return Other{};
                }
                return One_by_one_calendar_spread{Legs::read(c, e)};
            }
            [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr,
                                                          int64_t) {
                wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
            }
        };
        using Bin_io = wirepack::Binable::S<t, Bin_form>;
    };
    struct Index {};
    struct Currency {};
    struct Commodity {};
    struct Option {
        contract c;
    };
    // Declaration order is the order of `compare` and the binary index byte.
    using t = std::variant<Domestic_equity, Foreign_equity, Forward, Future, Future_spread, Index,
                           Currency, Commodity, Option>;

    // ---- order ----

    static int compare(const t& a, const t& b) {
        // Kinds sort by declaration, so a Future comes before an Option whatever the option holds.
        // Payloads count just between two spreads or two options.
        if (a.index() != b.index()) {
            return a.index() < b.index() ? -1 : 1;
        }
        if (const auto* x = std::get_if<Future_spread>(&a)) {
            return Future_spread::compare(x->spread, std::get<Future_spread>(b).spread);
        }
        if (const auto* x = std::get_if<Option>(&a)) {
            return static_cast<int>(Contract<S>::compare(x->c, std::get<Option>(b).c));
        }
        return 0;
    }
    static bool equal(const t& a, const t& b) { return compare(a, b) == 0; }

    // ---- S-expressions ----

    static parenlib::Sexp::t sexp_of_t(const t& k) {
        const parenlib::Sexp::t name =
            parenlib::Sexp::atom(std::string(detail::kind_names[k.index()]));
        if (const auto* x = std::get_if<Future_spread>(&k)) {
            return parenlib::Sexp::list({name, Future_spread::sexp_of_t(x->spread)});
        }
        if (const auto* x = std::get_if<Option>(&k)) {
            return parenlib::Sexp::list({name, Contract<S>::sexp_of_t(x->c)});
        }
        return name;
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        // For (Future_spread Other), `read_sum` gives 4 and the inner atom, and the spread's own
        // reader then turns that atom into its Other.
        const auto [i, arg] =
            detail::read_sum(detail::kind_location, detail::kind_names, detail::kind_takes_arg, s);
        switch (i) {
        case 0:
            return Domestic_equity{};
        case 1:
            return Foreign_equity{};
        case 2:
            return Forward{};
        case 3:
            return Future{};
        case 4:
            return Future_spread{Future_spread::t_of_sexp(*arg)};
        case 5:
            return Index{};
        case 6:
            return Currency{};
        case 7:
            return Commodity{};
        // `read_sum` returns an index below 9, so what is left is 8, Option, whose argument is
        // present.
        default:
            return Option{Contract<S>::t_of_sexp(*arg)};
        }
    }

    // ---- binary: the index byte, then a spread's or an option's form ----

    struct Bin_form {
        using value_type = t;
        using Contract_bin = typename Contract<S>::Bin_io;
        static constexpr std::string_view name = detail::kind_location;
        // A spread measures itself with its own index byte included: a Future_spread holding Other
        // takes 1 + 1 = 2 bytes, written as 4 and then 1.
        static int64_t size(const value_type& k) {
            if (const auto* x = std::get_if<Future_spread>(&k)) {
                return 1 + Future_spread::Bin_form::size(x->spread);
            }
            if (const auto* x = std::get_if<Option>(&k)) {
                return 1 + Contract_bin::bin_size_t(x->c);
            }
            return 1;
        }
        static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& k) {
            // The payload is written from the position this returns, so the index byte comes
            // first, as `read` expects.
            p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(k.index()));
            if (const auto* x = std::get_if<Future_spread>(&k)) {
                return Future_spread::Bin_form::write(p, e, x->spread);
            }
            if (const auto* x = std::get_if<Option>(&k)) {
                return Contract_bin::bin_write_t_(p, e, x->c);
            }
            return p;
        }
        static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
            // The cases must match the index that `write` stored. Inserting a kind in the middle
            // of the variant would shift the later indexes and change the meaning of bytes already
            // stored.
            switch (wirepack::detail::read_index(c, e, 9, name)) {
            case 0:
                return Domestic_equity{};
            case 1:
                return Foreign_equity{};
            case 2:
                return Forward{};
            case 3:
                return Future{};
            case 4:
                return Future_spread{Future_spread::Bin_form::read(c, e)};
            case 5:
                return Index{};
            case 6:
                return Currency{};
            case 7:
                return Commodity{};
            default:
                return Option{Contract_bin::bin_read_t_(c, e)};
            }
        }
        [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
            wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
        }
    };
    using Bin_io = wirepack::Binable::S<t, Bin_form>;

    // ---- map, flatten and predicates ----

    // The kind over R: f once on each symbol the kind holds (a spread's sell leg first).
    template <typename R, typename F>
    static typename Make<R, Contract>::t map(const t& k, F&& f) {
        using K = Make<R, Contract>;
        if (const auto* x = std::get_if<Future_spread>(&k)) {
            if (const auto* o = std::get_if<One_by_one_calendar_spread>(&x->spread)) {
                // Separate statements fix the order of the two calls, which C++ leaves unspecified
                // between the arguments of one call, so an f with side effects sees sell and then
                // buy. `create` takes them the other way round.
                auto sell = f(Dirpair::sell(o->legs));
                auto buy = f(Dirpair::buy(o->legs));
                return typename K::Future_spread{typename K::One_by_one_calendar_spread{
                    Dirpair::create(std::move(buy), std::move(sell))}};
            }
            return typename K::Future_spread{typename K::Other{}};
        }
        if (const auto* x = std::get_if<Option>(&k)) {
            // f is passed on as an lvalue, not forwarded; the contract family applies it and
            // rebuilds the contract over R.
            return typename K::Option{Contract<S>::template map<R>(x->c, f)};
        }
        // Indexes 4 and 8 have returned above, so the default stands for 7, Commodity.
        switch (k.index()) {
        case 0:
            return typename K::Domestic_equity{};
        case 1:
            return typename K::Foreign_equity{};
        case 2:
            return typename K::Forward{};
        case 3:
            return typename K::Future{};
        case 5:
            return typename K::Index{};
        case 6:
            return typename K::Currency{};
        default:
            return typename K::Commodity{};
        }
    }

    static Flat::t flatten(const t& k) {
        // Options must be taken out first: their index, 8, lies past the eight kinds that the cast
        // below covers, and their flat kind depends on the underlying.
        if (const auto* x = std::get_if<Option>(&k)) {
            return Contract<S>::flat_kind(x->c);
        }
        // The first eight flat kinds are the kinds without payload, in the same order.
        return static_cast<Flat::t>(k.index());
    }
    // Hands out a copy of the contract, not a reference into `k`; a kind other than Option gives
    // nullopt.
    static std::optional<contract> options_contract(const t& k) {
        if (const auto* x = std::get_if<Option>(&k)) {
            return x->c;
        }
        return std::nullopt;
    }
    static bool is_option(const t& k) { return std::holds_alternative<Option>(k); }
    static bool is_future_spread(const t& k) { return std::holds_alternative<Future_spread>(k); }
    // Agrees with `is_future_spread` for now; callers asking about prices use this one.
    static bool allow_negative_prices(const t& k) {
        return std::holds_alternative<Future_spread>(k);
    }
    // True for indexes 2, 3, 4 and 8; equities, indexes, currencies and commodities give false. A
    // new kind counts as having no multiplier until it is added here.
    static bool can_have_multiplier(const t& k) {
        return std::holds_alternative<Forward>(k) || std::holds_alternative<Future>(k) ||
               std::holds_alternative<Future_spread>(k) || std::holds_alternative<Option>(k);
    }
};

}  // namespace tolvar::Symbol::Kind
