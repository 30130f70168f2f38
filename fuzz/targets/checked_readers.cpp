// The checked readers of the binary format. The first input byte picks a type, the rest are the
// bytes read from position 0. For each type the bridged reader, the type's derived reader and,
// for the forms that have one, the position-checked reader agree on the value or the refusal; a
// refusal is `Buffer_short` or a read error whose code the type's readers can raise, and leaves
// the position cell where it was; an accepted value writes back, within its announced size, to
// bytes that read back to an equal value.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/bridged.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/read_ml.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace checked_readers_types {
// A record mixing plain, optional, list, converted and boolean fields, read in case 22. The
// defaulted equality covers every member, but a new field must also be named in `describe`, and
// the read errors its type can raise must be added to that case's list.
struct Entry {
    int64_t id = 0;
    std::optional<std::string> label;
    std::vector<int64_t> tags;
    int64_t wide = 0;
    bool on = false;
    bool operator==(const Entry&) const = default;
};
// `id` and `wide` are both int64_t in C++; the explicit converter gives `wide` the int64 form,
// which is why case 22 expects Int64_code as well as Int_code.
constexpr auto describe(parenlib::tag<Entry>) {
    return parenlib::record<Entry>(
        "checked_readers.Entry.t", parenlib::field("id", &Entry::id),
        parenlib::field("label", &Entry::label).sexp_option(),
        parenlib::field("tags", &Entry::tags).sexp_list(),
        parenlib::field("wide", &Entry::wide).conv<parenlib::Conv::int64>(),
        parenlib::field("on", &Entry::on));
}
// The two members differ in width on purpose of coverage: `dx` can bring the int form's errors and
// `dy` Int32_code, so case 23 has to list both sets.
struct Move {
    int64_t dx = 0;
    int32_t dy = 0;
    bool operator==(const Move&) const = default;
};
struct Say {
    std::string text;
    bool operator==(const Say&) const = default;
};
// A constructor without arguments. With no members to compare, two Quit values are equal, so only
// the chosen alternative of the variant matters.
struct Quit {
    bool operator==(const Quit&) const = default;
};
using Command = std::variant<Move, Say, Quit>;
// The type name given here comes back inside the Sum_tag error of case 23. Renaming it in one
// place only would turn an ordinary refusal of an unknown tag into a failed check.
constexpr auto describe(parenlib::tag<Command>) {
    return parenlib::variant<Command>(
        "checked_readers.Command.t", parenlib::case_<Move>("Move", &Move::dx, &Move::dy),
        parenlib::case_<Say>("Say", &Say::text), parenlib::case_<Quit>("Quit"));
}
enum class Light { Red, Green };
// Light has no case of its own in the switch; its reader is exercised through Signal, which
// inherits its constructors.
constexpr auto describe(parenlib::tag<Light>) {
    return parenlib::poly_enumeration<Light>("checked_readers.Light.t", "Red", "Green");
}
struct Count {
    int64_t n = 0;
    bool operator==(const Count&) const = default;
};
// Wraps a Light so that the inherited constructors can stand as one alternative of the Signal
// variant.
struct Lit {
    Light light = Light::Red;
    bool operator==(const Lit&) const = default;
};
using Signal = std::variant<Count, Lit>;
// Red and Green are read as tags of Signal itself, next to Count. Case 24 therefore accepts an
// unmatched tag only under Signal's name; an error carrying Light's name would fail the check.
constexpr auto describe(parenlib::tag<Signal>) {
    return parenlib::poly_variant<Signal>("checked_readers.Signal.t",
                                          parenlib::case_<Count>("Count", &Count::n),
                                          parenlib::inherit(&Lit::light));
}
}  // namespace checked_readers_types

namespace {

namespace W = wirepack;
using W::Common::buf;
using W::Common::pos;
using code = W::Common::Read_error_code::t;
using K = W::Common::Read_error_code::constant;
using std::nullptr_t;

// What a reader made of the bytes: the value and where it ended, or its refusal.
template <typename T>
struct checked_readers_outcome {
    // When a run returns, exactly one of `value`, `error`, `short_` and `failure` is set. The two
    // positions stay 0 unless their partner is set, so outcomes can be compared field by field
    // without first asking which kind they are.
    std::optional<T> value;
    pos end = 0;
    std::optional<code> error;
    pos error_pos = 0;
    bool short_ = false;
    std::optional<std::string> failure;
};

// Runs `read` at position 0; a refusal must be of the documented kinds and leave the cell.
template <typename T, typename Read>
checked_readers_outcome<T> checked_readers_run(const buf& b, Read read, bool cell_kept) {
    checked_readers_outcome<T> o;
    // Each run gets its own cell starting at 0, so the readers being compared see the same bytes
    // and none depends on where another stopped.
    pos p = 0;
    try {
        o.value.emplace(read(b, p));
        o.end = p;
        // Ending exactly at the buffer's length is allowed, and so is ending earlier: bytes left
        // over after the value are not an error.
        fuzz::require(p >= 0 && p <= b.length(), "a value ends inside the buffer");
        return o;
    } catch (const W::Common::Read_error& e) {
        o.error = e.code();
        o.error_pos = e.position();
        fuzz::require(e.position() >= 0 && e.position() <= b.length(),
                      "a read error points into the buffer");
    } catch (const W::Common::Buffer_short&) {
        o.short_ = true;
    } catch (const W::Common::Read_exc& e) {
        // Only a declared type's reader wraps: what it wraps is a refusal of the other kinds.
        try {
            // Rethrowing is the way to learn the inner exception's type. A wrapped Read_error
            // matches neither handler below, and the outer try's other handlers do not catch what
            // a handler throws, so it leaves this function instead of being recorded as a refusal.
            std::rethrow_exception(e.inner());
        } catch (const W::Common::Buffer_short&) {
            o.short_ = true;
        } catch (const parenlib::Failure& f) {
            o.failure = f.message();
        }
    } catch (const parenlib::Failure& f) {
        o.failure = f.message();
    }
    // Reached only after a refusal, since success returned above. The bridged and derived readers
    // must leave the cell at 0; the position-checked readers are run with false because they are
    // not held to that.
    if (cell_kept) {
        fuzz::require(p == 0, "a refused read leaves the position cell");
    }
    return o;
}

// One type: F is its form, `same` compares two values, `codes` are the read errors its readers
// may raise, `failure` the one message a container's own rule may fail with, and `ml` the
// position-checked reader when the form has one.
template <typename F, typename Same, typename Ml = nullptr_t>
void checked_readers_check(const buf& b, Same same, std::initializer_list<code> codes,
                           std::optional<std::string_view> failure = std::nullopt,
                           Ml ml = nullptr) {
    using T = typename F::value_type;
    using M = W::Binable::S<T, F>;
    // The form's own reader, adapted to a buffer and position cell. Its outcome is the reference
    // that the other readers are measured against below.
    const auto bridged = checked_readers_run<T>(
        b, [](const buf& x, pos& p) { return W::Read_c::make(F::read, x, p); }, true);
    const auto derived = checked_readers_run<T>(b, M::bin_read_t, true);

    // With an empty `codes` list no read error is acceptable, which leaves Buffer_short as the
    // refusal for forms such as char and float.
    if (bridged.error) {
        fuzz::require(std::find(codes.begin(), codes.end(), *bridged.error) != codes.end(),
                      "a read error of a code the type can raise");
    }
    // `failure` is tested before it is dereferenced, so a type that was given no message fails
    // here on any Failure instead of reading an empty optional.
    if (bridged.failure) {
        fuzz::require(failure && *bridged.failure == *failure, "the container's own failure");
    }
    // Both the kind of refusal and its details must match. The end position is left out because it
    // means something only for a value; it is compared once both are known to hold one.
    fuzz::require(bridged.value.has_value() == derived.value.has_value() &&
                      bridged.error == derived.error && bridged.error_pos == derived.error_pos &&
                      bridged.short_ == derived.short_ && bridged.failure == derived.failure,
                  "the derived reader ends as the bridged one");
    // The default `ml` is nullptr, which cannot be called. The compile-time test drops this block
    // for such types; a plain `if` would still instantiate the call and not compile.
    if constexpr (!std::is_same_v<Ml, nullptr_t>) {
        const auto checked = checked_readers_run<T>(b, ml, false);
        // A matrix's error is at its first byte here, at the failing count when bridged.
        constexpr bool matrix =
            std::is_same_v<F, W::Form::float32_mat> || std::is_same_v<F, W::Form::float64_mat>;
        fuzz::require(checked.value.has_value() == bridged.value.has_value() &&
                          checked.error == bridged.error &&
                          (matrix || checked.error_pos == bridged.error_pos) &&
                          checked.short_ == bridged.short_,
                      "the position-checked reader ends as the bridged one");
        // Testing one side is enough: the requirement just above has established that `bridged`
        // holds a value whenever `checked` does.
        if (checked.value) {
            fuzz::require(same(*checked.value, *bridged.value) && checked.end == bridged.end,
                          "the position-checked reader reads the same value");
        }
    }
    // Refusals are fully checked by now, and what follows needs a value to write.
    if (!bridged.value) {
        return;
    }
    fuzz::require(same(*bridged.value, *derived.value) && bridged.end == derived.end,
                  "the derived reader reads the same value");

    const T& v = *bridged.value;
    const int64_t n = M::bin_size_t(v);
    // The bound is one-sided because a reader may accept a longer encoding than the writer
    // chooses. If the value was read from bytes 0 to 8, `end` is 9 and any `n` from 0 to 9 passes.
    fuzz::require(n >= 0 && n <= bridged.end, "a value read writes back within what it read");
    // Sized to exactly `n`, so the announced size leaves no spare room. Writing starts at 0, so
    // the position returned must equal `n` too.
    buf written(n);
    fuzz::require(W::Write_c::make(F::write, written, 0, v) == n, "a value writes its size");
    buf again(n);
    fuzz::require(M::bin_write_t(again, 0, v) == n, "the derived writer writes its size");
    fuzz::require(fuzz::Binary_reads::bytes(written) == fuzz::Binary_reads::bytes(again),
                  "both writers write the same bytes");
    // A fresh cell is needed here as well: `p` must travel from 0 to `n`, which shows the reader
    // consumes all that was written.
    pos p = 0;
    const T back = W::Read_c::make(F::read, written, p);
    fuzz::require(p == n, "a written value reads back to its end");
    fuzz::require(same(back, v), "a written value reads back equal");
    // Writing once more catches differences that `same` ignores. The table comparison, for
    // example, sorts entries first, so a changed entry order shows up only in these bytes.
    buf rewritten(n);
    W::Write_c::make(F::write, rewritten, 0, back);
    fuzz::require(fuzz::Binary_reads::bytes(rewritten) == fuzz::Binary_reads::bytes(written),
                  "a value read back writes the same bytes");
}

// For types whose == is exact enough. Case 25 also hands it to the map's `equal` to compare the
// data under each key.
auto checked_readers_eq = [](const auto& a, const auto& b) { return a == b; };

// Values compared through their bytes: floats (NaN payloads), vectors and matrices.
template <typename F>
auto checked_readers_by_bytes() {
    // Each value goes into a buffer of its own announced size, so values of different sizes yield
    // different bytes. Two values count as equal when their written form cannot tell them apart,
    // so a NaN equals itself here although == says otherwise.
    return [](const typename F::value_type& a, const typename F::value_type& b) {
        buf x(F::size(a));
        buf y(F::size(b));
        F::write(x.data(), x.data() + x.length(), a);
        F::write(y.data(), y.data() + y.length(), b);
        return fuzz::Binary_reads::bytes(x) == fuzz::Binary_reads::bytes(y);
    };
}

using checked_readers_map = plinth::Plinth_map::t<std::string, int64_t, plinth::Comparator::Poly>;

// Gives the long instantiation a name that can be passed as the form F, for tables with int64_t
// keys and string data.
struct checked_readers_table_form
    : W::Utils::Make_iterable_binable<plinth::Hashtbl_bin::detail::table_description<
          int64_t, std::string, plinth::Hashtbl_bin::detail::poly_records<int64_t>>> {};

// The listing order of a table is not part of its value, so both lists are sorted before
// comparing: entries listed as 2, 1 in one table and 1, 2 in the other come out the same.
auto checked_readers_table_eq = [](const auto& a, const auto& b) {
    auto x = plinth::Plinth_hashtbl::to_alist(a);
    auto y = plinth::Plinth_hashtbl::to_alist(b);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
};

}  // namespace

CHOMPLET_FUZZ_TARGET(checked_readers) {
    // Without a first byte there is no type to pick. A single byte is enough to go on: the readers
    // then run on an empty buffer.
    if (input.empty()) {
        return;
    }
    // Plain char may be signed, and a negative remainder would match no case and land in the
    // default. As unsigned, byte 255 gives 255 % 28 = 3 and picks the int form.
    const auto which = static_cast<unsigned char>(input[0]);
    const buf b = parenlib::Bigstring::of_string(input.substr(1));
    namespace Form = W::Form;
    namespace Ml = W::Read_ml;
    namespace T = checked_readers_types;
    // Remainders 0 to 26 have their own case and 27 takes the default. A new type needs a larger
    // modulus, which changes the type that saved inputs with larger first bytes select.
    switch (which % 28) {
    case 0:
        checked_readers_check<Form::unit>(b, checked_readers_eq, {K::Unit_code}, std::nullopt,
                                          Ml::bin_read_unit);
        break;
    case 1:
        checked_readers_check<Form::bool_>(b, checked_readers_eq, {K::Bool_code}, std::nullopt,
                                           Ml::bin_read_bool);
        break;
    case 2:
        checked_readers_check<Form::char_>(b, checked_readers_eq, {}, std::nullopt,
                                           Ml::bin_read_char);
        break;
    case 3:
        // The int form may also refuse with Int_overflow; the int32 and int64 cases below do not
        // list that code, so seeing it there fails the check.
        checked_readers_check<Form::int_>(b, checked_readers_eq,
                                          {K::Neg_int8, K::Int_code, K::Int_overflow}, std::nullopt,
                                          Ml::bin_read_int);
        break;
    case 4:
        checked_readers_check<Form::int32>(b, checked_readers_eq, {K::Neg_int8, K::Int32_code},
                                           std::nullopt, Ml::bin_read_int32);
        break;
    case 5:
        checked_readers_check<Form::int64>(b, checked_readers_eq, {K::Neg_int8, K::Int64_code},
                                           std::nullopt, Ml::bin_read_int64);
        break;
    case 6:
        checked_readers_check<Form::nativeint>(b, checked_readers_eq,
                                               {K::Neg_int8, K::Nativeint_code}, std::nullopt,
                                               Ml::bin_read_nativeint);
        break;
    case 7:
        checked_readers_check<Form::nat0>(b, checked_readers_eq, {K::Nat0_code, K::Nat0_overflow},
                                          std::nullopt, Ml::bin_read_nat0);
        break;
    case 8:
        // Compared by bytes because a NaN read by two readers would be unequal under ==, failing
        // the check although both read the same bits.
        checked_readers_check<Form::float_>(b, checked_readers_by_bytes<Form::float_>(), {},
                                            std::nullopt, Ml::bin_read_float);
        break;
    case 9:
        checked_readers_check<Form::string>(b, checked_readers_eq,
                                            {K::Nat0_code, K::Nat0_overflow, K::String_too_long},
                                            std::nullopt, Ml::bin_read_string);
        break;
    case 10:
        // Unlike the string case, no too-long code is accepted here: a length running past the
        // buffer has to surface as one of the listed codes or as Buffer_short.
        checked_readers_check<Form::bigstring>(b, checked_readers_by_bytes<Form::bigstring>(),
                                               {K::Nat0_code, K::Nat0_overflow}, std::nullopt,
                                               Ml::bin_read_bigstring);
        break;
    case 11:
        checked_readers_check<Form::float_array>(
            b, checked_readers_by_bytes<Form::float_array>(),
            {K::Nat0_code, K::Nat0_overflow, K::Array_too_long}, std::nullopt,
            Ml::bin_read_float_array);
        break;
    case 12:
        checked_readers_check<Form::float32_vec>(b, checked_readers_by_bytes<Form::float32_vec>(),
                                                 {K::Nat0_code, K::Nat0_overflow}, std::nullopt,
                                                 Ml::bin_read_float32_vec);
        break;
    case 13:
        // The one matrix form in this switch, and so the one case where the position of the
        // position-checked reader's error is not compared.
        checked_readers_check<Form::float64_mat>(b, checked_readers_by_bytes<Form::float64_mat>(),
                                                 {K::Nat0_code, K::Nat0_overflow}, std::nullopt,
                                                 Ml::bin_read_float64_mat);
        break;
    case 14:
        checked_readers_check<Form::variant_tag>(b, checked_readers_eq, {K::Variant_tag},
                                                 std::nullopt, Ml::bin_read_variant_tag);
        break;
    case 15:
        checked_readers_check<Form::int_64bit>(b, checked_readers_eq, {K::Int_overflow},
                                               std::nullopt, Ml::bin_read_int_64bit);
        break;
    case 16:
        checked_readers_check<Form::network64_int>(b, checked_readers_eq, {K::Int_overflow},
                                                   std::nullopt, Ml::bin_read_network64_int);
        break;
    case 17:
        // No position-checked reader is passed, so only the bridged and derived readers are
        // compared. The empty list means none of the three parts may raise a read error.
        checked_readers_check<
            Form::triple<Form::int_16bit, Form::network32_int32, Form::network64_int64>>(
            b, checked_readers_eq, {});
        break;
    case 18:
        // The option reader takes its element's reader as first argument, so a lambda fixes it and
        // leaves the buffer and cell shape the check calls. The codes are those of the wrapper and
        // its element together.
        checked_readers_check<Form::option<Form::bool_>>(
            b, checked_readers_eq, {K::Option_code, K::Bool_code}, std::nullopt,
            [](const buf& x, pos& p) { return Ml::bin_read_option(Ml::bin_read_bool, x, p); });
        break;
    case 19:
        checked_readers_check<Form::list<Form::int_>>(
            b, checked_readers_eq,
            {K::Nat0_code, K::Nat0_overflow, K::Neg_int8, K::Int_code, K::Int_overflow},
            std::nullopt,
            [](const buf& x, pos& p) { return Ml::bin_read_list(Ml::bin_read_int, x, p); });
        break;
    case 20:
        // An array can be refused with Array_too_long, which the list case above does not accept;
        // String_too_long comes from the elements.
        checked_readers_check<Form::array<Form::string>>(
            b, checked_readers_eq,
            {K::Nat0_code, K::Nat0_overflow, K::Array_too_long, K::String_too_long}, std::nullopt,
            [](const buf& x, pos& p) { return Ml::bin_read_array(Ml::bin_read_string, x, p); });
        break;
    case 21:
        checked_readers_check<Form::pair<Form::int32, Form::option<Form::string>>>(
            b, checked_readers_eq,
            {K::Neg_int8, K::Int32_code, K::Option_code, K::Nat0_code, K::Nat0_overflow,
             K::String_too_long},
            std::nullopt, [](const buf& x, pos& p) {
                // The inner lambda is needed for the same reason as the outer one: the pair reader
                // expects each component as a callable on a buffer and a cell.
                return Ml::bin_read_pair(
                    Ml::bin_read_int32,
                    [](const buf& y, pos& q) {
                        return Ml::bin_read_option(Ml::bin_read_string, y, q);
                    },
                    x, p);
            });
        break;
    case 22:
        // The list is the union over the fields: for instance Option_code for `label`, Bool_code
        // for `on`, and the Nat0 codes for lengths and counts.
        checked_readers_check<W::Bin<T::Entry>>(b, checked_readers_eq,
                                                {K::Neg_int8, K::Int_code, K::Int_overflow,
                                                 K::Option_code, K::Nat0_code, K::Nat0_overflow,
                                                 K::String_too_long, K::Int64_code, K::Bool_code});
        break;
    case 23:
        checked_readers_check<W::Bin<T::Command>>(
            b, checked_readers_eq,
            {W::Common::Read_error_code::Sum_tag{"checked_readers.Command.t"}, K::Neg_int8,
             K::Int_code, K::Int_overflow, K::Int32_code, K::Nat0_code, K::Nat0_overflow,
             K::String_too_long});
        break;
    case 24:
        checked_readers_check<W::Bin<T::Signal>>(
            b, checked_readers_eq,
            {W::Common::Read_error_code::Variant{"checked_readers.Signal.t"}, K::Variant_tag,
             K::Neg_int8, K::Int_code, K::Int_overflow});
        break;
    case 25:
        // Repeated keys are refused by the container's own rule, not by a read error, so the exact
        // message is passed as `failure`; any other wording fails the check.
        checked_readers_check<W::Bin<checked_readers_map>>(
            b,
            [](const checked_readers_map& x, const checked_readers_map& y) {
                return plinth::Plinth_map::equal(checked_readers_eq, x, y);
            },
            {K::Nat0_code, K::Nat0_overflow, K::String_too_long, K::Neg_int8, K::Int_code,
             K::Int_overflow},
            "Map.bin_read_t_: duplicate element in map");
        break;
    case 26:
        checked_readers_check<W::Bin<parenlib::Sexp::t>>(
            b, checked_readers_eq,
            {W::Common::Read_error_code::Sum_tag{"plinth_sexp.t"}, K::Nat0_code, K::Nat0_overflow,
             K::String_too_long});
        break;
    default:
        // Remainder 27. Like the map, a repeated key must fail with exactly this message, while
        // entry order is left to the sorted comparison.
        checked_readers_check<checked_readers_table_form>(
            b, checked_readers_table_eq,
            {K::Nat0_code, K::Nat0_overflow, K::String_too_long, K::Neg_int8, K::Int_code,
             K::Int_overflow},
            "Plinth_hashtbl.bin_read_t_: duplicate key");
        break;
    }
}
