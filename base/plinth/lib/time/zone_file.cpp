// Reading one TZif file into a zone record.
//
// The file is parsed as it is read: the header, for version 2 and up the 4-byte data block
// (checked and thrown away), a second header and the 8-byte block, which is the zone. Running
// out of bytes anywhere is End_of_file. The digest and size are those of the very bytes
// parsed and of the footer after them.

#include <limits>
#include <map>

#include "base/plinth/lib/lists/md5.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/time/zone.hpp"

namespace plinth::Zone {

namespace {

// Reads the file as the parse needs its bytes, so that what is read is bounded by what the
// header declares (plus one chunk): an endless or huge file fails at its first bad field.
class cursor {
public:
    explicit cursor(Plinth_unix::File_descr::t fd) : fd_(fd) {}

    uint8_t byte() {
        need(1);
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    int64_t long32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | byte();
        }
        return static_cast<int32_t>(v);
    }
    // An 8-byte time kept in 63 bits, bit 62 as the sign.
    int64_t long64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | byte();
        }
        return static_cast<int64_t>(v << 1) >> 1;
    }
    std::string take(size_t n) {
        need(n);
        std::string s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    // Every byte of the file, reading what follows the parsed blocks (the footer of the later
    // versions, a short line) up to `limit` bytes.
    const std::string& whole_file(size_t limit) {
        while (pull()) {
            if (bytes_.size() - pos_ > limit) {
                throw Invalid_file_format("footer too long");
            }
        }
        return bytes_;
    }

private:
    void need(size_t n) {
        while (bytes_.size() - pos_ < n) {
            if (!pull()) {
                throw parenlib::End_of_file();
            }
        }
    }
    // One more chunk of the file; false at its end.
    bool pull() {
        std::string chunk(Plinth_unix::io_chunk, '\0');
        const int64_t n = Plinth_unix::read(fd_, chunk);
        bytes_.append(chunk, 0, static_cast<size_t>(n));
        return n > 0;
    }
    Plinth_unix::File_descr::t fd_;
    std::string bytes_;
    size_t pos_ = 0;
};

using time_reader = int64_t (cursor::*)();

// Returns the version: 1 for 0x00, else the digit 2, 3 or 4.
int read_header(cursor& c) {
    if (c.take(4) != "TZif") {
        throw Invalid_file_format("magic characters TZif not present");
    }
    uint8_t v = c.byte();
    if (v != 0 && (v < '2' || v > '4')) {
        throw Invalid_file_format("version (" + std::string(1, static_cast<char>(v)) +
                                  ") is invalid");
    }
    c.take(15);
    return v == 0 ? 1 : v - '0';
}

Regime::t regime_at(const std::vector<Regime::t>& regimes, int64_t i) {
    if (i < 0 || static_cast<size_t>(i) >= regimes.size()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    return regimes[static_cast<size_t>(i)];
}

// One data block: the zone record less its name and file information.
data input_tz_file_gen(cursor& c, time_reader read_time) {
    int64_t isutcnt = c.long32();
    int64_t isstdcnt = c.long32();
    int64_t leapcnt = c.long32();
    int64_t timecnt = c.long32();
    int64_t typecnt = c.long32();
    int64_t charcnt = c.long32();
    std::vector<double> times;
    for (int64_t i = 0; i < timecnt; ++i) {
        times.push_back(static_cast<double>((c.*read_time)()));
    }
    std::vector<int64_t> type_indexes;
    for (int64_t i = 0; i < timecnt; ++i) {
        type_indexes.push_back(c.byte());
    }
    struct raw_type {
        double utc_off;
        bool is_dst;
        int64_t abbrv_index;
    };
    std::vector<raw_type> types;
    for (int64_t i = 0; i < typecnt; ++i) {
        double off = static_cast<double>(c.long32());
        bool dst = c.byte() != 0;
        types.push_back({off, dst, c.byte()});
    }
    std::map<int64_t, std::string> abbreviations;
    std::string current;
    int64_t start = 0;
    for (int64_t i = 0; i < charcnt; ++i) {
        char ch = static_cast<char>(c.byte());
        if (ch == '\0') {
            abbreviations[start] = current;
            current.clear();
            start = i + 1;
        } else {
            current += ch;
        }
    }
    if (!current.empty()) {
        throw Invalid_file_format(std::string("missing ") + '\0' +
                                  " terminating character in input_abbreviations");
    }
    std::vector<Leap_second::t> leap_seconds;
    for (int64_t i = 0; i < leapcnt; ++i) {
        double time = static_cast<double>((c.*read_time)());
        leap_seconds.push_back({time, static_cast<double>(c.long32())});
    }
    for (int64_t i = 0; i < isstdcnt; ++i) {
        c.byte();
    }
    for (int64_t i = 0; i < isutcnt; ++i) {
        c.byte();
    }
    std::vector<Regime::t> regimes;
    for (const raw_type& r : types) {
        auto it = abbreviations.find(r.abbrv_index);
        if (it == abbreviations.end()) {
            throw parenlib::Not_found();
        }
        regimes.push_back({r.utc_off, r.is_dst, it->second});
    }
    data d;
    for (size_t i = 0; i < times.size(); ++i) {
        d.transitions.push_back({times[i], std::numeric_limits<double>::infinity(),
                                 regime_at(regimes, type_indexes[i])});
        if (i > 0) {
            d.transitions[i - 1].end_time = times[i];
        }
    }
    const std::vector<Transition::t>& tr = d.transitions;
    double now = Time_internal::now();
    size_t n = tr.size();
    for (size_t i = 0; i < n; ++i) {
        if (tr[i].start_time <= now && now < tr[i].end_time) {
            if (i > 0 && i + 1 < n) {
                d.likely_transitions = {tr[i], tr[i + 1], tr[i - 1]};
            } else if (i > 0) {
                d.likely_transitions = {tr[i], tr[i - 1]};
            } else if (n >= 2) {
                d.likely_transitions = {tr[0], tr[1]};
            } else {
                d.likely_transitions = {tr[0]};
            }
            break;
        }
    }
    int64_t default_index = 0;
    for (size_t i = 0; i < regimes.size(); ++i) {
        if (!regimes[i].is_dst) {
            default_index = static_cast<int64_t>(i);
            break;
        }
    }
    d.default_local_time_type = regime_at(regimes, default_index);
    d.leap_seconds = std::move(leap_seconds);
    return d;
}

// `parse` of the open file; a failure of the system is a Sys_error naming the file, as a
// channel reports it.
template <typename F>
auto with_tz_file(const std::string& file_name, F&& parse) {
    try {
        return Plinth_unix::with_file(file_name, {Plinth_unix::open_flag::O_RDONLY_}, parse);
    } catch (const Plinth_unix::Unix_error& e) {
        throw parenlib::Sys_error(file_name + ": " +
                                  Plinth_unix::error_message(Plinth_unix::error_of(e)));
    }
}

// What may follow the last block: the footer is one line naming a rule.
constexpr size_t footer_limit = 65536;

}  // namespace

t input_tz_file(std::string zone_name, const std::string& file_name) {
    try {
        return with_tz_file(file_name, [&](Plinth_unix::File_descr::t fd) {
            cursor c(fd);
            data d;
            if (read_header(c) == 1) {
                d = input_tz_file_gen(c, &cursor::long32);
            } else {
                input_tz_file_gen(c, &cursor::long32);
                if (read_header(c) == 1) {
                    throw parenlib::Assert_failure("zone", __LINE__, 0);
                }
                d = input_tz_file_gen(c, &cursor::long64);
            }
            d.name = std::move(zone_name);
            const std::string& bytes = c.whole_file(footer_limit);
            const auto digest = Md5::digest(bytes);
            d.file_info = file_information{std::string(digest.begin(), digest.end()),
                                           static_cast<int64_t>(bytes.size())};
            return t(std::make_shared<const data>(std::move(d)));
        });
    } catch (const Invalid_file_format& e) {
        throw Invalid_file_format(file_name + " - " + e.message());
    }
}

}  // namespace plinth::Zone
