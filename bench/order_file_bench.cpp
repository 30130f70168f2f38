// Order files against libcsv with '|' as its separator. Reading lines into entries: libcsv
// splits the same lines, std::from_chars reads the numbers and strptime, with the same zone
// conversion, the time stamps. Reading a whole file: the channel's lines, each parsed, against
// csv_parse fed by read(2). Writing entries as lines: libcsv's writer quotes every field, which
// the format has no room for, so the peer formats the same fields with snprintf.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"
#include "domain/order/order_file_line.hpp"

namespace {

// Measures reading and writing of order lines on a generated corpus, each job once with the
// Order_file code and once with a hand-written peer. The corpus is one string with views of its
// lines; it is parsed from memory, written to a temporary file for the whole-file readers, and its
// first lines become the entries that the writers format. These data sets are function-local
// statics built on first use. main sets the time zone, initialises the library and runs
// check_agreement, which ends the program if the two sides differ, before a benchmark starts.
constexpr size_t line_count = 1'000'000;
constexpr size_t written_count = 100'000;

namespace Order_file = tolvar::Order_file;

// The corpus's zone, also the machine zone (main sets TZ), so that both writers stamp in it.
const plinth::Zone::t& nyc() {
    static const plinth::Zone::t z = plinth::Zone::find_exn("America/New_York");
    return z;
}

// 10^6 order lines, each ended by '\n', over one trading day; every fourth with a show.
struct corpus {
    std::string text;
    // Views into text without the '\n'. They stay valid only while the characters of text keep
    // their place.
    std::vector<std::string_view> lines;
};

const corpus& order_lines() {
    static const corpus c = [] {
        corpus out;
        const char* tags[] = {"B", "S", "T", "X"};
        const char* syms[] = {"IBM", "MSFT", "5-VOD.L-GBp", "AAPL", "7203.T"};
        // Line ends are kept as offsets because text reallocates while it grows; the views are
        // made only once it is complete.
        std::vector<size_t> ends;
        for (size_t i = 0; i < line_count; ++i) {
            const int64_t us = 34'200'000'000 + static_cast<int64_t>(i) * 23'400;
            const int64_t s = us / 1'000'000;
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "2024-03-11 %02lld:%02lld:%02lld.%06lld",
                          static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                          static_cast<long long>(s % 60), static_cast<long long>(us % 1'000'000));
            std::string qty = std::to_string(100 * (1 + i % 50));
            if (i % 4 == 0) {
                qty += "@" + std::to_string(100 * (1 + i % 5));
            }
            char price[32];
            // Multiples of 1/64 = 0.015625 have at most six decimals, so the text gives the price
            // exactly.
            std::snprintf(price, sizeof price, "%.6f", 10.0 + static_cast<double>(i % 9973) / 64.0);
            out.text += std::string(stamp) + "|" + tags[i % 4] + "|ord" + std::to_string(i) + "|" +
                        syms[i % 5] + "|ROUTE1|ACCT-7|" + qty + "|" + price + "|" +
                        (i % 3 == 0 ? "IOC" : "D") + "|" + (i % 7 == 0 ? "note" : "") + "\n";
            ends.push_back(out.text.size());
        }
        size_t start = 0;
        for (size_t end : ends) {
            // One less than the distance between ends leaves out the '\n'.
            out.lines.emplace_back(out.text.data() + start, end - start - 1);
            start = end;
        }
        // If out is moved rather than built in place, the string hands over its heap buffer, so
        // the views still point at the right characters.
        return out;
    }();
    return c;
}

void BM_read_order_lines_ours(benchmark::State& state) {
    const corpus& c = order_lines();
    const Order_file::Line::parse_args args{.zone = nyc()};
    for (auto _ : state) {
        for (std::string_view line : c.lines) {
            benchmark::DoNotOptimize(Order_file::Line::parse(line, args));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.lines.size()));
}

// What the peer makes of a line: its fields as texts and its numbers.
struct peer_line {
    double time = 0;
    std::string tag, order_id, tsym, route, account, time_in_force, other;
    int64_t quantity = 0;
    std::optional<int64_t> show;
    double price = 0;
};

// Carried through libcsv's void* argument. fields is a pool of strings reused from record to
// record, and n counts those filled for the current one; checksum and records run over the whole
// input.
struct peer_state {
    std::vector<std::string> fields;
    size_t n = 0;
    peer_line out;
    int64_t checksum = 0;
    int64_t records = 0;
};

// Reads the leading decimal digits, with an optional minus, and gives 0 when there are none.
int64_t peer_int(std::string_view s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// libcsv calls this at the end of each field. The bytes are copied because data points into the
// parser's own buffer; assigning to an existing string reuses its capacity, so after the first
// record allocations are rare.
void peer_field(void* data, size_t len, void* state) {
    auto* st = static_cast<peer_state*>(state);
    if (st->n == st->fields.size()) {
        st->fields.emplace_back();
    }
    st->fields[st->n++].assign(static_cast<const char*>(data), len);
}

// libcsv calls this at the end of each record. It reads f[0] to f[9], so a record needs ten
// fields.
void peer_record(int, void* state) {
    auto* st = static_cast<peer_state*>(state);
    const std::vector<std::string>& f = st->fields;
    peer_line& l = st->out;
    std::tm tm{};
    // strptime stops at the first character its format does not cover, here the '.' before the
    // microseconds.
    const char* rest = strptime(f[0].c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    double frac = 0;
    if (rest != nullptr && *rest == '.') {
        // The dot is part of what is parsed: .023400 gives 0.0234.
        std::from_chars(rest, f[0].data() + f[0].size(), frac);
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    const plinth::Date::t date = plinth::Date::create_exn(
        tm.tm_year + 1900, plinth::Month::of_int_exn(tm.tm_mon + 1), tm.tm_mday);
    const double ofday = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac;
    l.time =
        plinth::Time::of_date_ofday(nyc(), date, plinth::Ofday::of_span_since_start_of_day(ofday));
    l.tag = f[1];
    l.order_id = f[2];
    l.tsym = f[3];
    l.route = f[4];
    l.account = f[5];
    const std::string_view qty = f[6];
    const size_t at = qty.find('@');
    // Without an '@', at is npos and substr(0, npos) is the whole field, so the quantity is read
    // the same way in both cases.
    l.quantity = peer_int(qty.substr(0, at));
    l.show =
        at == std::string_view::npos ? std::nullopt : std::optional(peer_int(qty.substr(at + 1)));
    std::from_chars(f[7].data(), f[7].data() + f[7].size(), l.price);
    l.time_in_force = f[8];
    l.other = f[9];
    st->checksum += l.quantity;
    ++st->records;
    // The next record starts again at slot 0; the strings stay allocated.
    st->n = 0;
}

void BM_read_order_lines_peer(benchmark::State& state) {
    const corpus& c = order_lines();
    for (auto _ : state) {
        csv_parser p{};
        csv_init(&p, 0);
        csv_set_delim(&p, '|');
        peer_state st;
        csv_parse(&p, c.text.data(), c.text.size(), peer_field, peer_record, &st);
        // csv_fini delivers a last record that has no line end. The corpus ends in '\n', so here
        // nothing is left to deliver.
        csv_fini(&p, peer_field, peer_record, &st);
        csv_free(&p);
        benchmark::DoNotOptimize(st.checksum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.lines.size()));
}

// ---- Whole files ----

// The corpus as a file, written once and removed at exit.
class corpus_file {
public:
    corpus_file() : path_(plinth::Plinth_filename::temp_file("order_file_bench", ".txt")) {
        plinth::Out_channel::write_all(path_, order_lines().text);
    }
    ~corpus_file() { plinth::Plinth_sys::remove(path_); }
    // A copy would remove the same path a second time.
    corpus_file(const corpus_file&) = delete;
    corpus_file& operator=(const corpus_file&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& corpus_path() {
    // As a static it is destroyed on return from main and also by std::exit, so the error paths
    // that exit remove the file too.
    static const corpus_file f;
    return f.path();
}

// What both readers must agree on.
struct file_summary {
    int64_t lines = 0;
    int64_t quantity = 0;
    double last_time = 0;
};

file_summary read_file_ours(const std::string& path) {
    const Order_file::Line::parse_args args{.zone = nyc()};
    file_summary s;
    plinth::In_channel::with_file(path, [&](const plinth::In_channel::t& c) {
        plinth::In_channel::iter_lines(c, [&](const std::string& text) {
            const Order_file::Line::t line = Order_file::Line::parse(text, args);
            // std::get throws if the entry is of another kind; the corpus holds only orders.
            s.quantity += std::get<Order_file::Entry::Order>(line.entry).order.quantity;
            s.last_time = line.time;
            ++s.lines;
        });
    });
    return s;
}

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void peer_fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

file_summary read_file_peer(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        peer_fail("open");
    }
    csv_parser p{};
    csv_init(&p, 0);
    csv_set_delim(&p, '|');
    peer_state st;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // A chunk may end in the middle of a line or a field. p keeps the partial field and st
            // the fields already finished, so both have to outlive the single read.
            csv_parse(&p, buf, static_cast<size_t>(n), peer_field, peer_record, &st);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            peer_fail("read");
        }
    }
    csv_fini(&p, peer_field, peer_record, &st);
    csv_free(&p);
    ::close(fd);
    // st.out still holds the last record, which gives last_time the same meaning as in
    // read_file_ours.
    return {.lines = st.records, .quantity = st.checksum, .last_time = st.out.time};
}

void BM_read_order_file_ours(benchmark::State& state) {
    const std::string& path = corpus_path();
    int64_t lines = 0;
    for (auto _ : state) {
        lines += read_file_ours(path).lines;
    }
    // Counted from what was read, so the rate follows the file's real number of lines.
    state.SetItemsProcessed(lines);
}

void BM_read_order_file_peer(benchmark::State& state) {
    const std::string& path = corpus_path();
    int64_t lines = 0;
    for (auto _ : state) {
        lines += read_file_peer(path).lines;
    }
    state.SetItemsProcessed(lines);
}

// ---- Writing ----

struct timed_entry {
    plinth::Time::t time;
    Order_file::Entry::t entry;
};

// The first lines of the corpus as entries.
const std::vector<timed_entry>& entries() {
    static const std::vector<timed_entry> es = [] {
        const Order_file::Line::parse_args args{.zone = nyc()};
        std::vector<timed_entry> out;
        out.reserve(written_count);
        for (size_t i = 0; i < written_count; ++i) {
            Order_file::Line::t line = Order_file::Line::parse(order_lines().lines[i], args);
            // The entry is moved out of line, which is not used again.
            out.push_back({line.time, std::move(line.entry)});
        }
        return out;
    }();
    return es;
}

void write_ours(std::string& text) {
    // clear keeps the capacity, so after the first pass a caller's buffer no longer has to grow.
    text.clear();
    for (const timed_entry& e : entries()) {
        text += Order_file::string_of_time_entry(e.time, e.entry);
        text += '\n';
    }
}

// The same orders as the peer's plain fields, with their codes as texts.
struct peer_order {
    double time = 0;
    std::string tag, order_id, tsym, route, account, time_in_force, other;
    int64_t quantity = 0;
    std::optional<int64_t> show;
    double price = 0;
};

// Converts the same entries ahead of time, so turning codes and symbols into text is not part of
// the peer's writing time.
const std::vector<peer_order>& peer_orders() {
    static const std::vector<peer_order> os = [] {
        std::vector<peer_order> out;
        out.reserve(written_count);
        for (const timed_entry& e : entries()) {
            const Order_file::Order::t& o = std::get<Order_file::Entry::Order>(e.entry).order;
            out.push_back({.time = e.time,
                           .tag = std::string(Order_file::Dir_marking::to_string(o.dir_marking)),
                           .order_id = o.order_id,
                           .tsym = o.tsym.text(),
                           .route = o.route.text(),
                           .account = o.account.text(),
                           .time_in_force = Order_file::Time_in_force::to_string(o.time_in_force),
                           .other = o.other,
                           .quantity = o.quantity,
                           .show = o.show,
                           .price = o.price});
        }
        return out;
    }();
    return os;
}

// snprintf into a line buffer, once more into a larger one when it does not fit.
template <typename... A>
std::string peer_format(const char* format, A... args) {
    char buf[256];
    // snprintf returns the full length without the NUL even when it cuts the text off, so 255
    // still fits buf and 256 does not.
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (static_cast<size_t>(n) < sizeof buf) {
        return std::string(buf, static_cast<size_t>(n));
    }
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is for snprintf's NUL, which lands on the string's own terminator.
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

// A field that would change what the line reads back as is refused, as ours refuses it.
const char* peer_checked(const std::string& field) {
    // A '|' would start a new field and a line break a new line. The returned pointer belongs to
    // field and is valid only as long as that string is.
    if (field.find_first_of("\r\n|") != std::string::npos) {
        std::fprintf(stderr, "field %s would not read back\n", field.c_str());
        std::exit(1);
    }
    return field.c_str();
}

double peer_float(const char* text) {
    double v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

// Six decimals when they give back the price on the 1e-7 grid, else seven.
void peer_price(char (&out)[64], double price) {
    char seven[64];
    // Rounding to seven decimals first puts the price on the grid. 10.015625 comes back unchanged
    // from its six-decimal text, which is kept; 1.2345678 becomes 1.234568, which differs, so the
    // seven-decimal text is copied over it.
    std::snprintf(seven, sizeof seven, "%.7f", price);
    const double on_grid = peer_float(seven);
    std::snprintf(out, sizeof out, "%.6f", on_grid);
    if (peer_float(out) != on_grid) {
        std::memcpy(out, seven, sizeof seven);
    }
}

std::string peer_line_of(const peer_order& o) {
    // Rounded to whole microseconds before the split, so seconds and fraction come from one number
    // and a fraction cannot round up to 1000000.
    const long long us = std::llround(o.time * 1e6);
    const time_t secs = static_cast<time_t>(us / 1'000'000);
    std::tm tm{};
    // Uses the process's zone, which matches nyc() only because main sets TZ.
    localtime_r(&secs, &tm);
    char quantity[48];
    int n = std::snprintf(quantity, sizeof quantity, "%lld", static_cast<long long>(o.quantity));
    if (o.show) {
        // Starts at the NUL of the quantity, turning 900 into 900@400. Two int64_t of 20
        // characters, the '@' and the NUL need 42 of the 48 bytes.
        std::snprintf(quantity + n, sizeof quantity - static_cast<size_t>(n), "@%lld",
                      static_cast<long long>(*o.show));
    }
    char price[64];
    peer_price(price, o.price);
    return peer_format("%04d-%02d-%02d %02d:%02d:%02d.%06lld|%s|%s|%s|%s|%s|%s|%s|%s|%s",
                       tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, us % 1'000'000, o.tag.c_str(), peer_checked(o.order_id),
                       peer_checked(o.tsym), peer_checked(o.route), peer_checked(o.account),
                       quantity, price, peer_checked(o.time_in_force), peer_checked(o.other));
}

void write_peer(std::string& text) {
    text.clear();
    for (const peer_order& o : peer_orders()) {
        text += peer_line_of(o);
        text += '\n';
    }
}

void BM_write_order_lines_ours(benchmark::State& state) {
    std::string text;
    for (auto _ : state) {
        write_ours(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(written_count));
}

void BM_write_order_lines_peer(benchmark::State& state) {
    std::string text;
    for (auto _ : state) {
        write_peer(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(written_count));
}

BENCHMARK(BM_read_order_lines_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_order_lines_peer)->Unit(benchmark::kMillisecond);
// Wall time, since CPU time would leave out waiting for the file. It also adds /real_time to the
// registered name, which main has to include.
BENCHMARK(BM_read_order_file_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_order_file_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_order_lines_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_order_lines_peer)->Unit(benchmark::kMillisecond);

// Both sides read the same file to the same figures and write the same text.
void check_agreement() {
    // This check also builds the corpus, its file, the entries and the peer's orders, so no
    // benchmark pays for that.
    const file_summary mine = read_file_ours(corpus_path());
    const file_summary theirs = read_file_peer(corpus_path());
    // Near 1.7e9 seconds neighbouring doubles are about 2.4e-7 apart, so the tolerance allows a
    // few steps of rounding between the two ways of computing the time.
    if (mine.lines != theirs.lines || mine.quantity != theirs.quantity ||
        std::fabs(mine.last_time - theirs.last_time) > 1e-6) {
        std::fprintf(stderr,
                     "file read differs: %lld lines, quantity %lld, last %.6f by ours; "
                     "%lld, %lld, %.6f by the peer\n",
                     static_cast<long long>(mine.lines), static_cast<long long>(mine.quantity),
                     mine.last_time, static_cast<long long>(theirs.lines),
                     static_cast<long long>(theirs.quantity), theirs.last_time);
        std::exit(1);
    }
    std::string ours_text;
    std::string peer_text;
    write_ours(ours_text);
    write_peer(peer_text);
    if (ours_text != peer_text) {
        // The four-iterator mismatch stops at the end of the shorter text, so at can equal its
        // length; the message then shows an empty string for that side.
        const size_t at = static_cast<size_t>(
            std::mismatch(ours_text.begin(), ours_text.end(), peer_text.begin(), peer_text.end())
                .first -
            ours_text.begin());
        std::fprintf(
            stderr, "written lines differ at byte %zu: \"%.60s\" by ours, \"%.60s\" by the peer\n",
            at, ours_text.c_str() + at, peer_text.c_str() + std::min(at, peer_text.size()));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // TZ has to be in place before the first localtime_r, and tzset makes it take effect, as
    // localtime_r is not required to read TZ itself.
    setenv("TZ", "America/New_York", 1);
    tzset();
    tolvar::init();
    check_agreement();
    return bench::run_with_ratios(
        argc, argv,
        {{"read_order_lines", "BM_read_order_lines_ours", "BM_read_order_lines_peer"},
         {"read_order_file", "BM_read_order_file_ours/real_time",
          "BM_read_order_file_peer/real_time"},
         {"write_order_lines", "BM_write_order_lines_ours", "BM_write_order_lines_peer"}});
}
