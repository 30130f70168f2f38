// Size-header frames read from a stream of bytes, one after another. The first input byte picks
// the framed type and an optional bound on the frame; the rest is the stream. Every value read
// dumps, with its header, to a frame that reads back equal; a frame is refused only as its
// header, its bound or its payload says, with the messages of the frame reader; the payload
// buffer grows with what the stream delivers, never with the header alone; and the unpack
// buffer over the same stream delivers the same values.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/bytes/unpack_buffer.hpp"
#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace W = wirepack;
using W::Common::buf;
using W::Common::pos;

// A name carried as its text: a type given its converters through a representation.
struct size_header_frames_name {
    std::string text;
    bool operator==(const size_header_frames_name&) const = default;
};
// Carries a name as its string: the write side hands out the text and the read side wraps any
// string back unchecked, so the bytes of a frame are those of a plain string.
struct size_header_frames_name_description {
    using t = size_header_frames_name;
    using Repr = W::Form::string;
    static std::string to_binable(const t& v) { return v.text; }
    static t of_binable(std::string s) { return {std::move(s)}; }
};

using size_header_frames_map =
    plinth::Plinth_map::t<std::string, int64_t, plinth::Comparator::Poly>;

// The stream ran out before the bytes asked for.
struct size_header_frames_end {};

// The stream as `read_bytes` sees it, checking how the frame reader uses it.
struct size_header_frames_stream {
    std::string_view bytes;
    // Offset of the next undelivered byte. It never passes the end of `bytes`, and the frame loop
    // reads it to learn how much a frame took.
    std::size_t at = 0;
    int64_t payload_requests = 0;

    // Delivers exactly n bytes at offset p of the buffer or throws, after checking the request
    // itself. The growth check lets a request at p = 0 come with at most 1 MiB of buffer, and one
    // at p = 3 MiB with at most 6 MiB, so a large header with few bytes behind it cannot claim its
    // full size at once.
    void read(buf& b, pos p, int64_t n) {
        fuzz::require(p >= 0 && n >= 0 && p + n <= b.length(),
                      "the frame reader asks for bytes inside its buffer");
        // A buffer longer than the header grows with what the stream delivered.
        fuzz::require(b.length() <= W::Utils::frame_header_length ||
                          b.length() <= std::max<int64_t>(int64_t{1} << 20, 2 * p),
                      "a frame's buffer is not sized by its header alone");
        // Comparing with what is left, instead of adding n to `at`, cannot overflow. The throw
        // comes before the copy, so a short request leaves `at` where it was.
        if (static_cast<std::size_t>(n) > bytes.size() - at) {
            throw size_header_frames_end{};
        }
        std::memcpy(b.data() + p, bytes.data() + at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
    }
};

// `compare` clamps the count to the length of s, so a message shorter than the prefix is unequal
// and does not throw.
bool size_header_frames_starts(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Reads frames until the stream ends or one is refused, checking each outcome against a header
// decoded here independently of the reader. The values that were read are then compared with what
// the unpack buffer makes of the same bytes. `same` decides equality of two values, `show` gives
// the text by which the two runs are compared.
template <typename F, typename Same, typename Show>
void size_header_frames_check(std::string_view stream, std::optional<int64_t> max_size, Same same,
                              Show show) {
    using T = typename F::value_type;
    using M = W::Binable::S<T, F>;
    size_header_frames_stream s{stream};
    std::vector<std::string> values;
    // Each pass that continues has consumed at least the 8 header bytes, so the loop ends.
    while (s.at < stream.size()) {
        const std::size_t frame_start = s.at;
        // Stays 0 when fewer than 8 bytes remain; no header can be read then.
        int64_t header = 0;
        if (stream.size() - frame_start >= 8) {
            uint64_t u = 0;
            for (int i = 0; i < 8; ++i) {
                // The header is little-endian: bytes 05 01 and six zeros give 5 + 256 = 261. The
                // cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over
                // the higher bits.
                u |= uint64_t{static_cast<unsigned char>(stream[frame_start + i])} << (8 * i);
            }
            // A set top bit makes the header negative, eight 0xff bytes giving -1, which the
            // overflow branch below counts as out of range.
            header = static_cast<int64_t>(u);
        }
        try {
            const T v =
                W::Utils::bin_read_stream([&](buf& b, pos p, int64_t n) { s.read(b, p, n); },
                                          M::bin_reader_t, {.max_size = max_size});
            // With a header of 5 on a frame starting at 0, the stream must stand at 13: eight
            // header bytes and five of payload, with nothing read ahead from the next frame.
            fuzz::require(header >= 0 && header <= W::Encoding::max_int &&
                              (!max_size || header <= *max_size) &&
                              s.at == frame_start + 8 + static_cast<std::size_t>(header),
                          "a frame read ends where its header says");
            const buf framed = W::Utils::bin_dump(M::bin_writer_t, v, {.header = true});
            fuzz::require(framed.length() == 8 + M::bin_size_t(v), "a dump holds header and value");
            // Only a view of `framed`, which has to outlive the second read.
            size_header_frames_stream again{
                std::string_view(reinterpret_cast<const char*>(framed.data()),
                                 static_cast<std::size_t>(framed.length()))};
            // Read without the bound, so only the header and the payload can decide the outcome.
            const T back = W::Utils::bin_read_stream(
                [&](buf& b, pos p, int64_t n) { again.read(b, p, n); }, M::bin_reader_t);
            fuzz::require(same(back, v) && again.at == again.bytes.size(),
                          "a dumped frame reads back equal");
            values.push_back(show(v));
            // Only a value that passed its checks goes on; every caught exception falls through to
            // the `break` after the handlers.
            continue;
        } catch (const size_header_frames_end&) {
            // The stream ended inside the frame.
        } catch (const parenlib::Failure& f) {
            const std::string& m = f.message();
            if (size_header_frames_starts(
                    m, "Wirepack.Utils.bin_read_stream: size header overflow: ")) {
                fuzz::require(
                    m == parenlib::format(
                             "Wirepack.Utils.bin_read_stream: size header overflow: %d", header) &&
                        (header < 0 || header > W::Encoding::max_int),
                    "an overflow names a header outside the range");
            } else if (size_header_frames_starts(
                           m, "Wirepack.Utils.bin_read_stream: size exceeds max_size: ")) {
                // The position just past the header shows that no payload byte was requested.
                fuzz::require(
                    max_size && header > *max_size &&
                        m == parenlib::format(
                                 "Wirepack.Utils.bin_read_stream: size exceeds max_size: %d > %d",
                                 header, *max_size) &&
                        s.at == frame_start + 8,
                    "a frame over the bound fails before its payload is read");
            } else if (size_header_frames_starts(m, "Wirepack.Utils.bin_read_stream: protocol lied "
                                                    "about length of value: ")) {
                // The received length is not computed here, only required to differ: for a header
                // of 10, "received 9" passes and "received 10" does not.
                fuzz::require(
                    size_header_frames_starts(
                        m, parenlib::format("Wirepack.Utils.bin_read_stream: protocol lied about "
                                            "length of value: expected %d, received ",
                                            header)) &&
                        m != parenlib::format("Wirepack.Utils.bin_read_stream: protocol lied about "
                                              "length of value: expected %d, received %d",
                                              header, header),
                    "a payload not ending at its length names both");
            } else {
                fuzz::require(m == "Map.bin_read_t_: duplicate element in map",
                              "a failure of the frame reader or of the value's own rule");
            }
        } catch (const W::Common::Read_error&) {
        } catch (const W::Common::Read_exc&) {
        } catch (const W::Common::Buffer_short&) {
        }
        // A refused frame may leave the position in the middle of its payload, so no later frame
        // boundary is known.
        break;
    }

    // The unpack buffer delivers the same values before the first bad frame.
    auto b = plinth::Unpack_buffer::create_wirepack(M::bin_reader_t);
    (void)plinth::Unpack_buffer::feed_string(b, stream);
    auto r = plinth::Unpack_buffer::unpack(b);
    std::vector<std::string> unpacked;
    // On an error `unpacked` stays empty.
    if (r.is_ok()) {
        for (const T& v : plinth::Plinth_queue::to_list(r.ok_value())) {
            unpacked.push_back(show(v));
        }
    }
    // The unpack buffer is given no bound, so under one it could deliver a frame the loop refused;
    // the comparison holds only without it.
    if (!max_size) {
        fuzz::require(unpacked == values, "the unpack buffer delivers the frames read");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(size_header_frames) {
    if (input.empty()) {
        return;
    }
    // Unsigned, so that bytes from 0x80 up do not give a negative remainder or bound.
    const auto which = static_cast<unsigned char>(input[0]);
    const std::string_view stream = input.substr(1);
    // Byte 45 picks case 3 (45 % 6) and, as 45 / 6 = 7 is odd, a bound of 45 / 12 = 3. The bounds
    // run from 0 to 20, small enough for short inputs to exceed them.
    const std::optional<int64_t> max_size =
        (which / 6) % 2 == 1 ? std::optional<int64_t>(which / 12) : std::nullopt;
    namespace Sexp = parenlib::Sexp;
    auto eq = [](const auto& a, const auto& b) { return a == b; };
    switch (which % 6) {
    case 0:
        size_header_frames_check<W::Bin<int64_t>>(stream, max_size, eq,
                                                  [](int64_t v) { return std::to_string(v); });
        break;
    case 1:
        size_header_frames_check<W::Bin<std::string>>(
            stream, max_size, eq,
            [](const std::string& v) { return Sexp::to_string_mach(Sexp::atom(v)); });
        break;
    case 2:
        size_header_frames_check<W::Bin<Sexp::t>>(
            stream, max_size, eq, [](const Sexp::t& v) { return Sexp::to_string_mach(v); });
        break;
    case 3:
        size_header_frames_check<W::Bin<size_header_frames_map>>(
            stream, max_size,
            [](const size_header_frames_map& a, const size_header_frames_map& b) {
                // Map equality needs a comparison for the data, here plain integer equality.
                return plinth::Plinth_map::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
            },
            [](const size_header_frames_map& m) {
                std::string s;
                // A map of a to 1 and b to 2 shows as "a=1,b=2,".
                plinth::Plinth_map::iter(m, [&](const std::string& k, int64_t v) {
                    s += k + "=" + std::to_string(v) + ",";
                });
                return s;
            });
        break;
    case 4:
        size_header_frames_check<W::Utils::Make_binable<size_header_frames_name_description>>(
            stream, max_size, eq, [](const size_header_frames_name& v) { return v.text; });
        break;
    default:
        size_header_frames_check<W::Bin<std::vector<std::optional<int64_t>>>>(
            stream, max_size, eq, [](const std::vector<std::optional<int64_t>>& v) {
                std::string s;
                for (const auto& x : v) {
                    // An absent element shows as "-", which no number prints as, so 5 followed by
                    // none gives "5,-,".
                    s += x ? std::to_string(*x) + "," : "-,";
                }
                return s;
            });
        break;
    }
}
