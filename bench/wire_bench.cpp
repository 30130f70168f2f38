// Packing and unpacking about 100 MB of record-like S-expressions (nested lists of short
// atoms) in the wire encoding, against the MessagePack library encoding the same trees as
// nested arrays of byte strings and decoding them into its own object tree. Both sides pack
// every record into one reused buffer and decode every record of one buffer holding them all;
// throughput is compared in bytes of our encoding.

#include "domain/control/wire.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/sexp/core/sexp.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using parenlib::Sexp::t;

// A lower bound, not an exact size: sample() stops adding after the first record that reaches it,
// so the corpus exceeds it by less than one record.
constexpr int64_t target_bytes = 100'000'000;

t field(std::string name, std::string value) {
    return parenlib::Sexp::list(
        {parenlib::Sexp::atom(std::move(name)), parenlib::Sexp::atom(std::move(value))});
}

// ((id N) (sym S) (px P) (qty Q) (side B) (tags (a b ...)) (venue (name V) (mic M)))
t record(std::mt19937_64& gen) {
    std::vector<t> tags;
    // Draws 0 to 3 tags, so about a quarter of the records carry an empty tags list.
    for (auto n = gen() % 4; n > 0; --n) {
        tags.push_back(parenlib::Sexp::atom("t" + std::to_string(gen() % 50)));
    }
    // A braced list evaluates its elements left to right, so the fields draw from the generator in
    // the order written, after the tags have taken theirs. Reordering fields changes every record
    // that follows.
    return parenlib::Sexp::list({
        field("id", std::to_string(gen() % 10'000'000)),
        field("sym", "S" + std::to_string(gen() % 5000) + ".N"),
        field("px", std::to_string(gen() % 100000) + "." + std::to_string(gen() % 100)),
        field("qty", std::to_string(100 * (gen() % 50))),
        field("side", gen() % 2 == 0 ? "Buy" : "Sell"),
        parenlib::Sexp::list({parenlib::Sexp::atom("tags"), parenlib::Sexp::list(std::move(tags))}),
        parenlib::Sexp::list({parenlib::Sexp::atom("venue"),
                              field("name", "V" + std::to_string(gen() % 20)),
                              field("mic", "X" + std::to_string(gen() % 9000))}),
    });
}

// One set of records in three forms: the trees, our packed bytes and the peer's. Both buffers hold
// the records back to back in the order of the vector, with nothing between them.
struct corpus {
    std::vector<t> records;
    int64_t wire_bytes = 0;
    // One byte is a placeholder; sample() replaces it once the total size is known.
    plinth::Bigstring::t wire = plinth::Bigstring::create(1);
    msgpack::sbuffer peer;
};

// Recurses over the tree. An array has a count in front and no end mark, so the count passed to
// pack_array must equal the number of elements packed after it, or the decoder would take the next
// record's bytes for this one's.
void peer_pack(msgpack::packer<msgpack::sbuffer>& pk, const t& s) {
    if (s.is_atom()) {
        pk.pack_bin(static_cast<uint32_t>(s.text().size()));
        pk.pack_bin_body(s.text().data(), static_cast<uint32_t>(s.text().size()));
        return;
    }
    pk.pack_array(static_cast<uint32_t>(s.items().size()));
    for (const t& x : s.items()) {
        peer_pack(pk, x);
    }
}

// Built on the first call and shared by all benchmarks. They call it before their timed loops, so
// the building is never measured.
const corpus& sample() {
    static const corpus c = [] {
        corpus out;
        std::mt19937_64 gen(78);
        while (out.wire_bytes < target_bytes) {
            out.records.push_back(record(gen));
            // The first pass sums the sizes so that the second can write into a buffer of exactly
            // that length.
            out.wire_bytes += tolvar::Wire::detail::num_packed_bytes(out.records.back());
        }
        out.wire = plinth::Bigstring::create(out.wire_bytes);
        int64_t pos = 0;
        msgpack::packer<msgpack::sbuffer> pk(out.peer);
        for (const t& r : out.records) {
            const int64_t n = tolvar::Wire::detail::num_packed_bytes(r);
            tolvar::Wire::detail::blit_to_bigstring(r, out.wire, pos, n);
            // The sizes are those added up in the first pass, so pos ends at wire_bytes.
            pos += n;
            peer_pack(pk, r);
        }
        return out;
    }();
    return c;
}

void BM_wire_pack(benchmark::State& state) {
    const corpus& c = sample();
    // Made once outside the loop, so that the buffer is carried over from record to record.
    auto pack = plinth::Staged::unstage(tolvar::Wire::to_bigstring_reuse_buffer());
    for (auto _ : state) {
        int64_t total = 0;
        for (const t& r : c.records) {
            total += pack(r).second;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * c.wire_bytes);
}

void BM_msgpack_pack(benchmark::State& state) {
    const corpus& c = sample();
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(buf);
    for (auto _ : state) {
        int64_t total = 0;
        for (const t& r : c.records) {
            // The packer refers to buf and stays usable after clear, which resets the size but
            // keeps the memory. Without it the records would pile up.
            buf.clear();
            peer_pack(pk, r);
            total += static_cast<int64_t>(buf.size());
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts our bytes, not the peer's, so the two rates differ just as the times do.
    state.SetBytesProcessed(state.iterations() * c.wire_bytes);
}

void BM_wire_unpack(benchmark::State& state) {
    const corpus& c = sample();
    for (auto _ : state) {
        int64_t pos = 0;
        int64_t count = 0;
        while (pos < c.wire_bytes) {
            auto r = tolvar::Wire::unpack_sexp(c.wire, {.pos = pos});
            // std::get throws when the result holds another alternative, so a record that fails to
            // decode stops the run.
            auto& ok = std::get<plinth::Unpack_one::Ok<t>>(r);
            // The length of the record just read is the only guide to where the next one starts.
            pos += ok.n;
            count += ok.value.is_list() ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * c.wire_bytes);
}

void BM_msgpack_unpack(benchmark::State& state) {
    const corpus& c = sample();
    for (auto _ : state) {
        std::size_t offset = 0;
        int64_t count = 0;
        while (offset < c.peer.size()) {
            // unpack moves offset past the object it decoded, which drives the loop. The handle
            // owns the decoded tree, so freeing it is timed too, as it is for our value above.
            msgpack::object_handle h = msgpack::unpack(c.peer.data(), c.peer.size(), offset);
            count += h.get().type == msgpack::type::ARRAY ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * c.wire_bytes);
}

BENCHMARK(BM_wire_pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msgpack_pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wire_unpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msgpack_unpack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The second and third strings repeat the names registered by BENCHMARK; renaming a function
    // means changing them here as well.
    return bench::run_with_ratios(argc, argv,
                                  {{"wire_pack", "BM_wire_pack", "BM_msgpack_pack"},
                                   {"wire_unpack", "BM_wire_unpack", "BM_msgpack_unpack"}});
}
