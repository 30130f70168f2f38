// Writing and reading 10^6 records in the binary format against the protocol-buffer library's
// coded streams writing the same fields: ints of every width class (signed, zigzag varints on
// the peer's side), a string, a float and a list of ints. Both sides write into and read from
// one preallocated buffer; throughput is compared per record.

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include "base/wirepack/lib/derived.hpp"
#include "bench/ratio_reporter.hpp"

namespace records {
struct t {
    int64_t tiny = 0;    // one byte
    int64_t small = 0;   // three bytes
    int64_t medium = 0;  // five bytes
    int64_t large = 0;   // nine bytes
    std::string name;
    double score = 0;
    std::vector<int64_t> values;
    bool operator==(const t&) const = default;
};
// Lives in the namespace of t so that an unqualified call with tag<t> finds it by
// argument-dependent lookup. A new member of the struct has to be listed here too.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "bench.Record.t", parenlib::field("tiny", &t::tiny), parenlib::field("small", &t::small),
        parenlib::field("medium", &t::medium), parenlib::field("large", &t::large),
        parenlib::field("name", &t::name), parenlib::field("score", &t::score),
        parenlib::field("values", &t::values));
}
}  // namespace records

namespace {

using Record = records::t;
using Record_bin = wirepack::Binable::S<Record>;
using google::protobuf::internal::WireFormatLite;
// Also the loop bound of peer_read, whose data carries no record count.
constexpr int count = 1'000'000;

// Generated once from a fixed seed, so the writers and readers work on the same records.
const std::vector<Record>& sample() {
    static const std::vector<Record> records = [] {
        std::mt19937_64 gen(7);
        std::vector<Record> out(count);
        for (Record& r : out) {
            // From 0 to 127. Zigzag doubles it on the peer's side, so 63 becomes 126 and takes one
            // byte, while 64 becomes 128 and takes two.
            r.tiny = static_cast<int64_t>(gen() % 128);
            // From -15000 to 14999, which fits in 16 bits; the next field reaches a billion either
            // way and needs 32.
            r.small = static_cast<int64_t>(gen() % 30000) - 15000;
            r.medium = static_cast<int64_t>(gen() % 2000000000) - 1000000000;
            // The shift leaves 61 bits, and the subtraction gives a range from -2^59 to 3 * 2^59 -
            // 1, so nearly all values need more than 32 bits while the zigzag form stays within
            // nine varint bytes.
            r.large = static_cast<int64_t>(gen() >> 3) - (int64_t{1} << 59);
            r.name = "record-" + std::to_string(gen() % 100000);
            r.score = static_cast<double>(gen() % 1000000) / 7.0;
            // Up to five values from -500 to 499. Zigzag maps them to 0 to 999, at most two bytes
            // each for the peer.
            for (auto n = gen() % 6; n > 0; --n) {
                r.values.push_back(static_cast<int64_t>(gen() % 1000) - 500);
            }
        }
        return out;
    }();
    return records;
}

// A peer record takes at most 2 + 3 + 5 + 9 bytes for the four ints, 13 for the name, 8 for the
// score and 11 for the values, 51 in all, so 96 per record leaves room. Widening a range in
// sample() means checking this sum again. The writers overwrite one another's bytes here.
std::vector<unsigned char>& space() {
    static std::vector<unsigned char> bytes(std::size_t{count} * 96);
    return bytes;
}

void ours_write(benchmark::State& state) {
    const auto& records = sample();
    auto& bytes = space();
    int64_t written = 0;
    for (auto _ : state) {
        unsigned char* p = bytes.data();
        const unsigned char* e = bytes.data() + bytes.size();
        for (const Record& r : records) {
            // Returns the position after the record, where the next one starts; e bounds the
            // writing.
            p = Record_bin::bin_write_t_(p, e, r);
        }
        // Every pass writes the same records from the start, so the last pass gives the size of
        // one full encoding.
        written = p - bytes.data();
        benchmark::DoNotOptimize(p);
    }
    state.counters["bytes"] = static_cast<double>(written);
    state.SetItemsProcessed(state.iterations() * count);
}

// The bytes carry no field tags, so the order and types of these writes are the format, and
// peer_read has to mirror them exactly. Returns the end of the written part.
unsigned char* peer_write_all(const std::vector<Record>& records,
                              std::vector<unsigned char>& bytes) {
    google::protobuf::io::ArrayOutputStream array(bytes.data(), static_cast<int>(bytes.size()));
    google::protobuf::io::CodedOutputStream out(&array);
    for (const Record& r : records) {
        // Zigzag folds the sign into the lowest bit, turning -1 into 1 and 1 into 2. A plain
        // varint of a negative number would take ten bytes.
        out.WriteVarint64(WireFormatLite::ZigZagEncode64(r.tiny));
        out.WriteVarint64(WireFormatLite::ZigZagEncode64(r.small));
        out.WriteVarint64(WireFormatLite::ZigZagEncode64(r.medium));
        out.WriteVarint64(WireFormatLite::ZigZagEncode64(r.large));
        out.WriteVarint32(static_cast<uint32_t>(r.name.size()));
        out.WriteString(r.name);
        // Stores the bits of the double in a fixed eight bytes, so no precision is lost.
        out.WriteLittleEndian64(std::bit_cast<uint64_t>(r.score));
        out.WriteVarint32(static_cast<uint32_t>(r.values.size()));
        for (int64_t v : r.values) {
            out.WriteVarint64(WireFormatLite::ZigZagEncode64(v));
        }
    }
    // Gives the unused rest of the array back before the byte count is used.
    out.Trim();
    return bytes.data() + out.ByteCount();
}

void peer_write(benchmark::State& state) {
    const auto& records = sample();
    auto& bytes = space();
    for (auto _ : state) {
        benchmark::DoNotOptimize(peer_write_all(records, bytes));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void ours_read(benchmark::State& state) {
    auto& bytes = space();
    // A private copy of the buffer, filled with our encoding before timing starts, so it does not
    // matter which writer ran last.
    std::vector<unsigned char> data = bytes;
    unsigned char* p = data.data();
    for (const Record& r : sample()) {
        p = Record_bin::bin_write_t_(p, data.data() + data.size(), r);
    }
    // The end of the records, not of the buffer; the loop below would otherwise run on into
    // leftover bytes.
    const unsigned char* end = p;
    for (auto _ : state) {
        const unsigned char* c = data.data();
        int64_t total = 0;
        while (c < end) {
            // Takes the cursor by address and moves it past the record. The record is built anew
            // each time, as in peer_read, so both sides pay for its string and vector.
            Record r = Record_bin::bin_read_t_(&c, end);
            total += r.tiny + static_cast<int64_t>(r.values.size());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void peer_read(benchmark::State& state) {
    std::vector<unsigned char> data = space();
    const unsigned char* end = peer_write_all(sample(), data);
    const int size = static_cast<int>(end - data.data());
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream in(data.data(), size);
        // Makes the stream's limit the exact length of the data, so it covers all of it.
        in.SetTotalBytesLimit(size);
        int64_t total = 0;
        for (int i = 0; i < count; ++i) {
            Record r;
            uint64_t v = 0;
            uint32_t n = 0;
            in.ReadVarint64(&v);
            r.tiny = WireFormatLite::ZigZagDecode64(v);
            in.ReadVarint64(&v);
            r.small = WireFormatLite::ZigZagDecode64(v);
            in.ReadVarint64(&v);
            r.medium = WireFormatLite::ZigZagDecode64(v);
            in.ReadVarint64(&v);
            r.large = WireFormatLite::ZigZagDecode64(v);
            // n is the name's length here and the number of values further down.
            in.ReadVarint32(&n);
            in.ReadString(&r.name, static_cast<int>(n));
            in.ReadLittleEndian64(&v);
            r.score = std::bit_cast<double>(v);
            in.ReadVarint32(&n);
            // One allocation for the whole list, made from the count that precedes it.
            r.values.reserve(n);
            for (uint32_t k = 0; k < n; ++k) {
                in.ReadVarint64(&v);
                r.values.push_back(WireFormatLite::ZigZagDecode64(v));
            }
            total += r.tiny + static_cast<int64_t>(r.values.size());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(ours_write)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_write)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_read)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_read)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry pairs our benchmark with the peer's by registered name, so these strings must
    // follow any renaming.
    return bench::run_with_ratios(argc, argv,
                                  {{"wirepack_write_1e6_records", "ours_write", "peer_write"},
                                   {"wirepack_read_1e6_records", "ours_read", "peer_read"}});
}
