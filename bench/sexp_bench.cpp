// Parsing and machine-form printing of S-expressions against a JSON DOM library's parsing
// and writing of the equivalent JSON document. Both sides handle the same information (the
// JSON document is built from the S-expression), so throughput is compared per document.

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/plinth/lib/init.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
namespace Sexp = parenlib::Sexp;

// A two-element list headed by a name atom is the shape is_record looks for, so a list made up of
// such fields becomes a JSON object in write_json.
Sexp::t field(const char* name, Sexp::t value) {
    return list({atom(name), std::move(value)});
}
// The decimal text passes is_number, so the value reaches the JSON side as a number and not as a
// quoted string.
Sexp::t num(int64_t n) {
    return atom(std::to_string(n));
}

Sexp::t chomplet(std::mt19937& gen) {
    static const char* const dirs[] = {"Left", "Up", "Right", "Down"};
    std::vector<Sexp::t> precedence;
    for (int i = 0; i < 4; ++i) {
        // Each entry has its own draw, so a direction can come up twice: a draw of 2 at i = 0
        // gives index 2, and a draw of 1 at i = 1 gives (1 + 1) % 4 = 2 again.
        precedence.push_back(atom(dirs[(gen() + i) % 4]));
    }
    // Braced lists are evaluated left to right, so the draws from gen happen in the order written
    // and the same seed gives the same piece. Reordering the fields changes every value drawn
    // afterwards.
    return list({field("current_node", list({field("id", num(gen() % 200)),
                                             field("loc", list({field("x", num(gen() % 20)),
                                                                field("y", num(gen() % 10))}))})),
                 field("last_direction", atom(dirs[gen() % 4])),
                 field("precedence", list(std::move(precedence))),
                 field("player", atom(gen() % 2 ? "alpha" : "beta"))});
}

// A game state: pieces, a board of `nodes` nodes with their edges, eaten nodes and scores.
Sexp::t game_state(std::mt19937& gen, int nodes) {
    std::vector<Sexp::t> pieces, node_list, edges, eaten_a, eaten_b;
    // The + 1 keeps the list from being empty for small boards: 5 nodes give 1 piece, 200 nodes
    // give 21.
    for (int i = 0; i < nodes / 10 + 1; ++i) {
        pieces.push_back(chomplet(gen));
    }
    // Ids run row by row over a grid 20 wide, so node 45 lies at x = 5, y = 2.
    for (int i = 0; i < nodes; ++i) {
        node_list.push_back(
            list({field("id", num(i)),
                  field("loc", list({field("x", num(i % 20)), field("y", num(i / 20))}))}));
        // The chain follows the ids and also crosses the end of a row, joining 19 to 20. The last
        // node has no successor and adds no edge.
        if (i + 1 < nodes) {
            edges.push_back(list({num(i), num(i + 1)}));
        }
        // This joins a node to the one a row further on. With 200 nodes it adds 180 edges to the
        // 199 of the chain; with 20 nodes or fewer it adds none.
        if (i + 20 < nodes) {
            edges.push_back(list({num(i), num(i + 20)}));
        }
        // About a quarter of the nodes are eaten, and the second draw, which picks the side,
        // happens only for those. Either list can stay empty, which write_json turns into an empty
        // array.
        if (gen() % 4 == 0) {
            (gen() % 2 ? eaten_a : eaten_b).push_back(num(i));
        }
    }
    return list(
        {field("chomplets", list(std::move(pieces))),
         field("graph", list({field("nodes", list(std::move(node_list))),
                              field("edges", list(std::move(edges)))})),
         field("eaten", list({field("alpha", list(std::move(eaten_a))),
                              field("beta", list(std::move(eaten_b)))})),
         field("scores", list({field("alpha", num(gen() % 100)), field("beta", num(gen() % 100))})),
         field("turn", num(gen() % 500)), field("game_over", atom("false"))});
}

// The messages hold spaces, quotes, a newline and a tab, so both printers have to quote and escape
// and both parsers have to undo it.
Sexp::t log_record(std::mt19937& gen) {
    static const char* const messages[] = {
        "connection from 127.0.0.1:5555 closed", "move received (late by 0.25s)",
        "state sent to \"alpha\"\nwaiting", "tab\there", "plain"};
    // The record itself becomes a JSON object, while tags holds bare atoms and becomes an array.
    // The latency always has six decimals from std::to_string: a draw of 12345 gives "12.345000".
    return list({field("time", atom("2026-12-12 13:40:" + std::to_string(gen() % 60) + ".123456Z")),
                 field("level", atom(gen() % 2 ? "Info" : "Debug")),
                 field("message", atom(messages[gen() % 5])),
                 field("latency", atom(std::to_string(gen() % 100000 / 1000.0))),
                 field("tags", list({atom("net"), atom("server"), atom("team-1")}))});
}

// Wraps one random leaf in `depth` three-element lists, so depth 2 gives (level 2 (level 1 leaf7))
// for a draw of 7. The depth must not be negative, because the recursion ends only at exactly 0.
Sexp::t nested(std::mt19937& gen, int depth) {
    if (depth == 0) {
        return atom("leaf" + std::to_string(gen() % 1000));
    }
    return list({atom("level"), num(depth), nested(gen, depth - 1)});
}

// About `bytes` of machine form: game states, log records, number arrays and nestings.
Sexp::t mixed(size_t bytes) {
    // The fixed seed makes every run measure the same document.
    std::mt19937 gen(7);
    std::vector<Sexp::t> items;
    size_t total = 0;
    // The size is tested before an item is added, so the last item may carry the total past
    // `bytes`. A size of 0 gives an empty list.
    while (total < bytes) {
        Sexp::t x;
        switch (gen() % 4) {
        case 0:
            x = game_state(gen, 5 + static_cast<int>(gen() % 30));
            break;
        case 1:
            x = log_record(gen);
            break;
        // The braces give `numbers` its own scope; without them the jump to the default label
        // would cross its initialisation and not compile.
        case 2: {
            std::vector<Sexp::t> numbers;
            // Integers and fractions are mixed, so that both kinds of numeric text occur; a draw
            // of 22 in the second branch gives 22 / 7.0, printed as "3.142857".
            for (int i = 0; i < 40; ++i) {
                numbers.push_back(gen() % 2 ? num(gen() % 1000000)
                                            : atom(std::to_string((gen() % 100000) / 7.0)));
            }
            x = field("samples", list(std::move(numbers)));
            break;
        }
        default:
            x = nested(gen, 12);
            break;
        }
        // Each item is printed once just to measure it, and the extra 1 allows for a separator
        // between items.
        total += Sexp::to_string_mach(x).size() + 1;
        items.push_back(std::move(x));
    }
    return list(std::move(items));
}

// The equivalent JSON: a list of two-element lists headed by names is an object, other lists
// are arrays, numeric atoms are numbers and other atoms strings.
bool is_number(const std::string& s) {
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod must have consumed the whole text, which turns away "12a". The test of the first
    // character turns away forms that strtod accepts but JSON does not, such as "inf", "nan", "+1"
    // and ".5".
    return end == s.c_str() + s.size() &&
           (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-');
}

// Only the items and their heads are inspected, not the values below them. ((x 3) (y 4)) is a
// record, whereas the edge list ((0 1) (1 2)) has numeric heads and stays an array. Empty lists
// count as arrays too.
bool is_record(const Sexp::t& s) {
    if (s.is_atom() || s.items().empty()) {
        return false;
    }
    for (const Sexp::t& x : s.items()) {
        if (x.is_atom() || x.items().size() != 2 || !x.items()[0].is_atom() ||
            is_number(x.items()[0].text())) {
            return false;
        }
    }
    return true;
}

// Walks the tree depth first, and is_record decides afresh at each list, so objects and arrays can
// nest in either order.
void write_json(const Sexp::t& s, rapidjson::Writer<rapidjson::StringBuffer>& w) {
    if (s.is_atom()) {
        const std::string& text = s.text();
        if (is_number(text)) {
            // RawValue copies the digits unchanged, so "12.345000" keeps its trailing zeros and no
            // conversion to double can alter the text.
            w.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
        } else {
            w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
        return;
    }
    if (is_record(s)) {
        w.StartObject();
        for (const Sexp::t& x : s.items()) {
            w.Key(x.items()[0].text().c_str());
            write_json(x.items()[1], w);
        }
        w.EndObject();
        return;
    }
    w.StartArray();
    for (const Sexp::t& x : s.items()) {
        write_json(x, w);
    }
    w.EndArray();
}

// The writer refers to the buffer, so the buffer is declared first and outlives it.
std::string json_of(const Sexp::t& s) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    write_json(s, w);
    return std::string(sb.GetString(), sb.GetSize());
}

// Two texts of one and the same tree, one for each side of the comparison.
struct documents {
    std::string sexp;
    std::string json;
};

// Built on the first call and kept for the whole run, so all benchmarks on this input share one
// pair of texts. The benchmark functions call it before their timed loop starts.
const documents& state200() {
    static const documents d = [] {
        std::mt19937 gen(1);
        Sexp::t s = game_state(gen, 200);
        return documents{Sexp::to_string_mach(s), json_of(s)};
    }();
    return d;
}

// 10u << 20 is 10485760 bytes, and the target applies to the machine form; the JSON text has
// whatever size results.
const documents& mixed10mb() {
    static const documents d = [] {
        Sexp::t s = mixed(10u << 20);
        return documents{Sexp::to_string_mach(s), json_of(s)};
    }();
    return d;
}

// `ours` and `peer` offer the same four names, text, tree, parse and print, through which
// run_parse and run_print stay free of either library's types.
struct ours {
    static const std::string& text(const documents& d) { return d.sexp; }
    using tree = Sexp::t;
    static tree parse(const std::string& text) { return Sexp::of_string(text); }
    static size_t print(const tree& t) { return Sexp::to_string_mach(t).size(); }
};

struct peer {
    static const std::string& text(const documents& d) { return d.json; }
    using tree = std::unique_ptr<rapidjson::Document>;
    static tree parse(const std::string& text) {
        auto d = std::make_unique<rapidjson::Document>();
        d->Parse(text.c_str(), text.size());
        // A failed parse ends the program, since timing a document that was only partly read would
        // give a meaningless ratio.
        if (d->HasParseError()) {
            std::abort();
        }
        return d;
    }
    // Buffer and writer are new on each call, so the growth of the output buffer is part of the
    // measured time.
    static size_t print(const tree& t) {
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        t->Accept(w);
        return sb.GetSize();
    }
};

template <typename Impl>
void run_parse(benchmark::State& state, const documents& d) {
    const std::string& text = Impl::text(d);
    // One parse first: a measurement may hold a single iteration of the large input, which
    // would otherwise time the first faulting-in of the memory the side keeps for reuse.
    benchmark::DoNotOptimize(Impl::parse(text));
    for (auto _ : state) {
        // The temporary tree is destroyed at the end of this statement, so freeing it is timed
        // along with the parse, on both sides.
        benchmark::DoNotOptimize(Impl::parse(text));
    }
    // One iteration handles one document, so the reported rate is documents per second.
    state.SetItemsProcessed(state.iterations());
    state.counters["doc_bytes"] = static_cast<double>(text.size());
}

template <typename Impl>
void run_print(benchmark::State& state, const documents& d) {
    // Parsing happens once, ahead of the loop, so only the printing is timed.
    const typename Impl::tree tree = Impl::parse(Impl::text(d));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::print(tree));
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Impl>
void BM_parse_state200(benchmark::State& state) {
    run_parse<Impl>(state, state200());
}
template <typename Impl>
void BM_print_state200(benchmark::State& state) {
    run_print<Impl>(state, state200());
}
template <typename Impl>
void BM_parse_mixed10mb(benchmark::State& state) {
    run_parse<Impl>(state, mixed10mb());
}
template <typename Impl>
void BM_print_mixed10mb(benchmark::State& state) {
    run_print<Impl>(state, mixed10mb());
}

// The macro registers each instance under the function's name with its template argument, as in
// BM_parse_state200<ours>. The strings in main repeat these names, so renaming a function or a
// side means changing both.
BENCHMARK_TEMPLATE(BM_parse_state200, ours);
BENCHMARK_TEMPLATE(BM_parse_state200, peer);
BENCHMARK_TEMPLATE(BM_print_state200, ours);
BENCHMARK_TEMPLATE(BM_print_state200, peer);
BENCHMARK_TEMPLATE(BM_parse_mixed10mb, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_parse_mixed10mb, peer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_print_mixed10mb, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_print_mixed10mb, peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Under the C allocator's policy of the system's programs, as the other benchmarks: by
    // default the heap top a freed JSON document leaves is trimmed, and the next parse faults
    // it back in, which swings the peer's time several-fold from run to run.
    plinth::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"sexp_parse_state200", "BM_parse_state200<ours>", "BM_parse_state200<peer>"},
         {"sexp_print_state200", "BM_print_state200<ours>", "BM_print_state200<peer>"},
         {"sexp_parse_mixed10mb", "BM_parse_mixed10mb<ours>", "BM_parse_mixed10mb<peer>"},
         {"sexp_print_mixed10mb", "BM_print_mixed10mb<ours>", "BM_print_mixed10mb<peer>"}});
}
