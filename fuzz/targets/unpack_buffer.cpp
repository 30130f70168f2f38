// Unpack buffers: the stream fed in any chunking, with `unpack` after every chunk, delivers the
// values, the error and the final emptiness of the stream fed whole. The first input byte picks
// the unpacker: framed values of the binary format (an int, a string, an S-expression, a list
// of ints under a bound on the frame), or fixed-size pieces kept in a partial state.
#include "base/plinth/lib/bytes/unpack_buffer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/sexp/core/printer.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;
using plinth::Unpack_buffer::t;
namespace Unpack_one = plinth::Unpack_one;
namespace Type_class = wirepack::Type_class;

constexpr Type_class::reader<std::vector<int64_t>> unpack_buffer_int_list =
    Type_class::bin_reader_list<Type_class::bin_reader_int>();

// Pieces of k bytes; the bytes of an unfinished piece wait in the partial state.
Unpack_one::t<std::string, std::string> unpack_buffer_pieces(int64_t k) {
    return [k](const std::optional<std::string>& partial, std::optional<int64_t> pos,
               std::optional<int64_t> len,
               const plinth::Bigstring::t& buf) -> Unpack_one::result<std::string, std::string> {
        std::string have = partial.value_or("");
        const int64_t need = k - static_cast<int64_t>(have.size());
        if (*len < need) {
            return Unpack_one::Not_enough_data<std::string>{
                have + plinth::Bigstring::to_string(buf, {.pos = *pos, .len = *len}), *len};
        }
        return Unpack_one::Ok<std::string>{
            have + plinth::Bigstring::to_string(buf, {.pos = *pos, .len = need}), need};
    };
}

// An error with its positions in the buffer's storage, which depend on how the bytes arrived,
// made relative: a read error's position is dropped, the end a body read reached is counted
// from the body's start.
Sexp::t unpack_buffer_relative(const Sexp::t& e) {
    if (e.is_atom()) {
        return e;
    }
    const auto& items = e.items();
    const auto atom_at = [&](std::size_t i, std::string_view text) {
        return items.size() > i && items[i].is_atom() && items[i].text() == text;
    };
    if (items.size() == 3 &&
        (atom_at(0, "Wirepack.Common.Read_error") || atom_at(0, "Wirepack.Common.Read_exc"))) {
        return Sexp::list({items[0], unpack_buffer_relative(items[1]), Sexp::atom("_")});
    }
    if (items.size() == 2 && atom_at(0, "pos_ref <> pos + len") && !items[1].is_atom() &&
        items[1].items().size() == 3) {
        const auto& n = items[1].items();
        const int64_t reached = std::stoll(n[0].text());
        const int64_t start = std::stoll(n[1].text());
        return Sexp::list(
            {items[0], Sexp::list({Sexp::atom(std::to_string(reached - start)), n[2]})});
    }
    std::vector<Sexp::t> out;
    for (const Sexp::t& x : items) {
        out.push_back(unpack_buffer_relative(x));
    }
    return Sexp::list(std::move(out));
}

// What the buffer delivered from `input` fed in chunks of `chunk` bytes, `unpack` after each:
// the values in order, then the error, then whether the buffer was left empty.
template <typename V, typename P, typename Show>
std::string unpack_buffer_outcome(t<V, P> b, std::string_view input, std::size_t chunk, Show show) {
    std::string out;
    std::optional<plinth::Error::t> error;
    auto take = [&](plinth::Or_error::t<plinth::Plinth_queue::t<V>> r) {
        if (r.is_error()) {
            error = r.error_value();
            return;
        }
        for (const V& v : plinth::Plinth_queue::to_list(r.ok_value())) {
            out += show(v) + ";";
        }
    };
    for (std::size_t at = 0; at < input.size() && !error; at += chunk) {
        auto fed = plinth::Unpack_buffer::feed_string(b, input.substr(at, chunk));
        if (fed.is_error()) {
            error = fed.error_value();
            break;
        }
        take(plinth::Unpack_buffer::unpack(b));
    }
    if (!error) {
        take(plinth::Unpack_buffer::unpack(b));
    }
    if (error) {
        out +=
            "| " + Sexp::to_string_mach(unpack_buffer_relative(plinth::Error::sexp_of_t(*error)));
    }
    auto empty = plinth::Unpack_buffer::is_empty(b);
    fuzz::require(empty.is_error() == error.has_value(), "a dead buffer reports its error");
    out += empty.is_error() ? "| dead" : empty.ok_value() ? "| empty" : "| pending";
    return out;
}

template <typename V, typename P, typename Make, typename Show>
void unpack_buffer_check(std::string_view stream, Make make, Show show) {
    const std::string whole = unpack_buffer_outcome<V, P>(make(), stream, stream.size() + 1, show);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size() / 2}) {
        if (chunk != 0 && chunk < stream.size()) {
            fuzz::require(unpack_buffer_outcome<V, P>(make(), stream, chunk, show) == whole,
                          "a chunked stream delivers what the whole does");
        }
    }
}

std::string unpack_buffer_show_int(int64_t v) {
    return std::to_string(v);
}

}  // namespace

CHOMPLET_FUZZ_TARGET(unpack_buffer) {
    if (input.empty()) {
        return;
    }
    const auto which = static_cast<unsigned char>(input[0]);
    const std::string_view stream = input.substr(1);
    using plinth::unit;
    namespace Buffer = plinth::Unpack_buffer;
    switch (which % 5) {
    case 0:
        unpack_buffer_check<int64_t, unit>(
            stream, [] { return Buffer::create_wirepack(Type_class::bin_reader_int); },
            unpack_buffer_show_int);
        break;
    case 1:
        unpack_buffer_check<std::string, unit>(
            stream, [] { return Buffer::create_wirepack(Type_class::bin_reader_string); },
            [](const std::string& s) { return Sexp::to_string_mach(Sexp::atom(s)); });
        break;
    case 2:
        unpack_buffer_check<Sexp::t, unit>(
            stream,
            [] { return Buffer::create_wirepack(wirepack::Binable::S<Sexp::t>::bin_reader_t); },
            [](const Sexp::t& s) { return Sexp::to_string_mach(s); });
        break;
    case 3:
        unpack_buffer_check<std::vector<int64_t>, unit>(
            stream,
            [] {
                return Buffer::create_wirepack(unpack_buffer_int_list, {.max_element_length = 16});
            },
            [](const std::vector<int64_t>& v) {
                std::string s;
                for (int64_t x : v) {
                    s += std::to_string(x) + ",";
                }
                return s;
            });
        break;
    default: {
        const int64_t k = 1 + (which / 5) % 9;
        unpack_buffer_check<std::string, std::string>(
            stream, [k] { return Buffer::create(unpack_buffer_pieces(k)); },
            [](const std::string& s) { return Sexp::to_string_mach(Sexp::atom(s)); });
        break;
    }
    }
}
