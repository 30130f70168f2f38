// Reading order-file lines into entries against libcsv splitting the same lines at '|',
// followed by std::from_chars for the numbers and strptime with the same zone conversion for
// the time stamps.

#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <csv.h>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"
#include "domain/order/order_file_line.hpp"

namespace {

constexpr size_t line_count = 1'000'000;

const plinth::Zone::t& nyc() {
    static const plinth::Zone::t z = plinth::Zone::find_exn("America/New_York");
    return z;
}

// 10^6 order lines, each ended by '\n', over one trading day; every fourth with a show.
struct corpus {
    std::string text;
    std::vector<std::string_view> lines;
};

const corpus& order_lines() {
    static const corpus c = [] {
        corpus out;
        const char* tags[] = {"B", "S", "T", "X"};
        const char* syms[] = {"IBM", "MSFT", "5-VOD.L-GBp", "AAPL", "7203.T"};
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
            std::snprintf(price, sizeof price, "%.6f", 10.0 + static_cast<double>(i % 9973) / 64.0);
            out.text += std::string(stamp) + "|" + tags[i % 4] + "|ord" + std::to_string(i) + "|" +
                        syms[i % 5] + "|ROUTE1|ACCT-7|" + qty + "|" + price + "|" +
                        (i % 3 == 0 ? "IOC" : "D") + "|" + (i % 7 == 0 ? "note" : "") + "\n";
            ends.push_back(out.text.size());
        }
        size_t start = 0;
        for (size_t end : ends) {
            out.lines.emplace_back(out.text.data() + start, end - start - 1);
            start = end;
        }
        return out;
    }();
    return c;
}

void BM_read_order_lines_ours(benchmark::State& state) {
    const corpus& c = order_lines();
    const tolvar::Order_file::Line::parse_args args{.zone = nyc()};
    for (auto _ : state) {
        for (std::string_view line : c.lines) {
            benchmark::DoNotOptimize(tolvar::Order_file::Line::parse(line, args));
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

struct peer_state {
    std::vector<std::string> fields;
    size_t n = 0;
    peer_line out;
    int64_t checksum = 0;
};

int64_t peer_int(std::string_view s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

void peer_field(void* data, size_t len, void* state) {
    auto* st = static_cast<peer_state*>(state);
    if (st->n == st->fields.size()) {
        st->fields.emplace_back();
    }
    st->fields[st->n++].assign(static_cast<const char*>(data), len);
}

void peer_record(int, void* state) {
    auto* st = static_cast<peer_state*>(state);
    const std::vector<std::string>& f = st->fields;
    peer_line& l = st->out;
    std::tm tm{};
    const char* rest = strptime(f[0].c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    double frac = 0;
    if (rest != nullptr && *rest == '.') {
        std::from_chars(rest, f[0].data() + f[0].size(), frac);
    }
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
    l.quantity = peer_int(qty.substr(0, at));
    l.show =
        at == std::string_view::npos ? std::nullopt : std::optional(peer_int(qty.substr(at + 1)));
    std::from_chars(f[7].data(), f[7].data() + f[7].size(), l.price);
    l.time_in_force = f[8];
    l.other = f[9];
    st->checksum += l.quantity;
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
        csv_fini(&p, peer_field, peer_record, &st);
        csv_free(&p);
        benchmark::DoNotOptimize(st.checksum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.lines.size()));
}

BENCHMARK(BM_read_order_lines_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_order_lines_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    return bench::run_with_ratios(
        argc, argv, {{"read_order_lines", "BM_read_order_lines_ours", "BM_read_order_lines_peer"}});
}
