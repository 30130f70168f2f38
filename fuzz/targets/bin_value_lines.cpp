// One value's binary form in a file and on a line. The first input byte picks: every byte
// string written to a line reads back from it, with or without its newline; a line read as a
// string, or as a list of integers, either reads or fails as documented (an unknown escape, a
// final backslash, a read error or a short buffer), and what it read reads back from its own line;
// a file read from an offset and length the next two bytes pick either loads or fails as
// documented, and what it loaded, saved with and without its length header, loads back equal.
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/plinth/extended/lib/core/bin_io_utils.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

namespace Bio = plinth_extended::Bin_io_utils;
using bin_value_lines_ints = wirepack::Binable::S<std::vector<int64_t>>;

std::string bin_value_lines_text(const plinth::Bigstring::t& b) {
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

// What `read` returns, or nothing when it fails as the readers document.
template <typename Read>
auto bin_value_lines_documented(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const parenlib::Failure&) {
    } catch (const parenlib::Invalid_argument&) {
    } catch (const wirepack::Common::Read_error&) {
    } catch (const wirepack::Common::Read_exc&) {
    } catch (const wirepack::Common::Buffer_short&) {
    }
    return std::nullopt;
}

template <typename T>
void bin_value_lines_line(std::string_view line, const wirepack::Type_class::t<T>& bin) {
    if (auto v = bin_value_lines_documented([&] { return Bio::of_line(line, bin); })) {
        const std::string again = bin_value_lines_text(Bio::to_line(bin, *v));
        fuzz::require(Bio::of_line(again, bin) == *v, "a value read from a line reads back");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(bin_value_lines) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 4) {
    case 0: {
        const std::string line =
            bin_value_lines_text(Bio::to_line(wirepack::Type_class::bin_string, std::string(rest)));
        fuzz::require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
                      "a line holds one newline, at its end");
        fuzz::require(Bio::of_line(line, wirepack::Type_class::bin_string) == rest,
                      "a byte string reads back from its line");
        fuzz::require(Bio::of_line(std::string_view(line).substr(0, line.size() - 1),
                                   wirepack::Type_class::bin_string) == rest,
                      "a byte string reads back from its line without the newline");
        return;
    }
    case 1:
        bin_value_lines_line(rest, wirepack::Type_class::bin_string);
        return;
    case 2:
        bin_value_lines_line(rest, bin_value_lines_ints::bin_t);
        return;
    default:
        break;
    }
    if (rest.size() < 2) {
        return;
    }
    fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("value.bin", rest.substr(2));
    const std::string path = (fuzz::Procfs_reads::root() / "value.bin").string();
    Bio::load_options o;
    if (rest[0] != 0) {
        o.pos = static_cast<signed char>(rest[0]);
    }
    if (rest[1] != 0) {
        o.len = static_cast<signed char>(rest[1]);
    }
    const auto v = bin_value_lines_documented(
        [&] { return Bio::load(path, bin_value_lines_ints::bin_reader_t.read, o); });
    if (v) {
        const std::string copy = (fuzz::Procfs_reads::root() / "copy.bin").string();
        Bio::save(copy, bin_value_lines_ints::bin_writer_t, *v);
        fuzz::require(Bio::load(copy, bin_value_lines_ints::bin_reader_t.read) == *v,
                      "a loaded value saved loads back equal");
        Bio::save(copy, bin_value_lines_ints::bin_writer_t, *v, {.header = true});
        fuzz::require(Bio::load(copy, bin_value_lines_ints::bin_reader_t.read, {.pos = 8}) == *v,
                      "a loaded value saved with its header loads back equal");
    }
}
