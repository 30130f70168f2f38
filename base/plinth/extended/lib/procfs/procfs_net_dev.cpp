/*
 * Parses interface lines into counter records and lists interface names. `of_string` brings either
 * line form to the same 17 pieces, name first, so one set of indexes serves both. `interfaces`
 * works apart from it and looks no further than the colon, so bad counters do not disturb the
 * listing.
 */
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Net::Dev {

namespace {

constexpr std::size_t pieces_per_line = 17;

[[noreturn]] void unsupported(std::string_view text) {
    plinth::Plinth_printf::failwithf("Net.Dev.of_string: unsupported format: %s", text);
}

// The kernel's line as 17 pieces: the name, then the counters between runs of blanks.
std::vector<std::string> kernel_pieces(std::string_view text) {
    // The cut is at the colon, not at blanks, because a counter may follow it directly, as in
    // "eth0:123 4".
    const auto split = plinth::String::lsplit2(text, ':');
    if (!split) {
        unsupported(text);
    }
    std::vector<std::string> pieces = Procfs::detail::blank_separated(split->second);
    // With the name at index 0, the 16 counters take indexes 1 to 16, as in the tab-separated
    // form.
    pieces.insert(pieces.begin(), split->first);
    if (pieces.size() != pieces_per_line) {
        unsupported(text);
    }
    return pieces;
}

}  // namespace

std::optional<t> of_string(std::string_view text) {
    std::vector<std::string> p = plinth::String::split(text, '\t');
    // The tab form is tried first; another piece count falls back to the kernel's form, which
    // raises if that does not fit either.
    if (p.size() != pieces_per_line) {
        p = kernel_pieces(text);
    }
    auto counter = [&](std::size_t i) {
        return plinth::Int::of_string(plinth::String::strip(p[i]));
    };
    // The compressed and multicast pieces are read as they stand.
    auto raw = [&](std::size_t i) { return plinth::Int::of_string(p[i]); };
    t d;
    // Going down from index 16 decides which bad piece is reported when there are several.
    d.tx_compressed = raw(16);
    d.tx_carrier = counter(15);
    d.tx_colls = counter(14);
    d.tx_fifo = counter(13);
    d.tx_drop = counter(12);
    d.tx_errs = counter(11);
    d.tx_packets = counter(10);
    d.tx_bytes = counter(9);
    d.rx_multicast = raw(8);
    d.rx_compressed = raw(7);
    d.rx_frame = counter(6);
    d.rx_fifo = counter(5);
    d.rx_drop = counter(4);
    d.rx_errs = counter(3);
    d.rx_packets = counter(2);
    d.rx_bytes = counter(1);
    // In the kernel's form the name still carries its leading padding here.
    d.iface = plinth::String::strip(p[0]);
    return d;
}

bool eval_mul_comp(int64_t n) {
    if (n == 0) {
        return false;
    }
    if (n == 1) {
        return true;
    }
    plinth::Plinth_printf::failwithf("Proc.Net.Dev error : value is %d, expected 0 or 1.", n);
}

std::vector<std::string> detail::interfaces(const std::string& root) {
    // Each `tl_exn` drops one header line.
    const std::vector<std::string> lines = plinth::Plinth_list::tl_exn(
        plinth::Plinth_list::tl_exn(plinth::In_channel::read_lines(root + "/net/dev")));
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        // Leading blanks go first, so a line with nothing but blanks before its colon counts as
        // nameless. One such line raises and the names gathered so far are lost.
        const auto split = plinth::String::lsplit2(plinth::String::lstrip(line), ':');
        if (!split || split->first.empty()) {
            throw parenlib::Not_found();
        }
        names.push_back(split->first);
    }
    return names;
}

std::vector<std::string> interfaces() {
    return detail::interfaces("/proc");
}

}  // namespace plinth_extended::Procfs::Net::Dev
