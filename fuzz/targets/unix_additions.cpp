// The password-file and file-system-statistics readers. The first input byte picks: each line
// of the rest, less a carriage return ending it, as a password line, the raising and the optional
// readers agreeing, an entry read rejoined to a line that reads back to it, and the rest as a
// password file read line by line alike; or the statistics from S-expression text, read back from
// their S-expression and from their binary form; or the statistics from their binary form, read
// back from it. Refusals fail as documented.
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_unix_bin.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

namespace U = plinth_extended::Extended_unix;

std::optional<U::passwd> unix_additions_line(std::string_view line) {
    std::optional<U::passwd> read;
    try {
        read = U::of_passwd_line_exn(line);
    } catch (const parenlib::Failure&) {
    }
    fuzz::require(U::of_passwd_line(line) == read, "of_passwd_line answers as the raising reader");
    if (read) {
        const std::string again = read->name + ":" + read->passwd + ":" +
                                  plinth::Int::to_string(read->uid) + ":" +
                                  plinth::Int::to_string(read->gid) + ":" + read->gecos + ":" +
                                  read->dir + ":" + read->shell;
        fuzz::require(U::of_passwd_line_exn(again) == *read, "an entry's line reads back");
    }
    return read;
}

bool unix_additions_documented(const wirepack::Common::Read_error_code::t& code) {
    using C = wirepack::Common::Read_error_code::constant;
    const auto* c = std::get_if<C>(&code);
    return c != nullptr && (*c == C::Int_code || *c == C::Int_overflow || *c == C::Neg_int8);
}

void unix_additions_statvfs(const U::statvfs_t& v) {
    fuzz::require(U::statvfs_of_sexp(U::sexp_of_statvfs(v)) == v,
                  "statistics read back from their S-expression");
    fuzz::require(fuzz::Binary_reads::reads_back(v, U::Statvfs_bin_io::bin_writer_t,
                                                 U::Statvfs_bin_io::bin_read_t) == v,
                  "statistics read back from their binary form");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(unix_additions) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 3) {
    case 0: {
        std::vector<U::passwd> entries;
        bool all = true;
        std::string_view lines = rest;
        while (!lines.empty()) {
            const std::size_t end = std::min(lines.find('\n'), lines.size());
            std::string_view line = lines.substr(0, end);
            // The file's lines end before a carriage return that ends them.
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            const auto e = unix_additions_line(line);
            all = all && e.has_value();
            if (all) {
                entries.push_back(*e);
            }
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
        fuzz::Procfs_reads::fresh_root();
        fuzz::Procfs_reads::put("passwd", rest);
        const auto file = U::of_passwd_file((fuzz::Procfs_reads::root() / "passwd").string());
        fuzz::require(file.has_value() == all && (!file || *file == entries),
                      "a password file reads as its lines do");
        return;
    }
    case 1:
        if (auto v = fuzz::Binary_reads::of_text(rest, U::statvfs_of_sexp)) {
            unix_additions_statvfs(*v);
        }
        return;
    default:
        if (auto v = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest),
                                              U::Statvfs_bin_io::bin_read_t,
                                              unix_additions_documented)) {
            unix_additions_statvfs(*v);
        }
        return;
    }
}
