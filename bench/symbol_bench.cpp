// Symbol normalisation: looking up vendor symbols in the built-in permissive table against a
// plain copy of the same table whose expressions PCRE2 compiles (and JIT-compiles) once and
// matches directly, entries and predicates tried in the same order, the same rule returned.

#define PCRE2_CODE_UNIT_WIDTH 8

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/utility/blang.hpp"
#include "base/sexp/core/printer.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/feed/normalization_tables.hpp"
#include "domain/init.hpp"
#include "domain/symbol/normalization/normalization_table.hpp"

namespace {

namespace Table = tolvar::Symbol::Normalization::Table;
namespace Rule = tolvar::Symbol::Normalization::Rule;
namespace Random = plinth::Plinth_random::State;
using Qst = tolvar::Symbol::Quote_source_type::t;
using Flat = tolvar::Symbol::Kind::Flat::t;

// Spread over the 61 shapes below, this comes to about 820 keys per shape.
constexpr size_t key_count = 50'000;

// A symbol shape: '#' stands for a digit, '@' for a month letter, '*' for a capital letter.
struct shape {
    // The kind is handed to the lookup separately, whereas source and text together form the key.
    Flat kind;
    Qst source;
    const char* text;
};

// Futures, equities, options and currencies of every source, and keys that only the table's
// last, catch-all entry takes.
const std::vector<shape>& shapes() {
    static const std::vector<shape> s = {
        {Flat::Future, Qst::Mama, "bpipe_24hr:HO@#.eNYM"},
        {Flat::Future_spread, Qst::Mama, "bpipe_24hr_tcp:HO@#HO@#.NYM"},
        {Flat::Future, Qst::Activ, "HO/##@.NXG"},
        {Flat::Future_spread, Qst::Activ, "HO/##@-##@.NXG"},
        {Flat::Future, Qst::Mama, "cme:HO@#.MA"},
        {Flat::Future_spread, Qst::Mama, "cme_df:HO@#-HO@#"},
        {Flat::Future, Qst::Exegy, "US:NY:HO@#"},
        {Flat::Future, Qst::Mama, "bpipe_24hr:C__@#.CBT"},
        {Flat::Future, Qst::Activ, "HG/##@.CX*"},
        {Flat::Future, Qst::Mama, "bpipe_24hr:JY@#.CME"},
        {Flat::Future, Qst::Exegy, "EU:IY:BRN FM@00##!"},
        {Flat::Future_spread, Qst::Exegy, "US:IY:SB  FM@00##-SB  FM@00##"},
        {Flat::Future, Qst::Exegy, "US:LY:CFMFS####00000F"},
        {Flat::Future, Qst::Feedos, "XEUR@FDAX####"},
        {Flat::Future, Qst::Feedos, "XLIF@LFZ__####00000F"},
        {Flat::Future, Qst::Exegy, "IT:MY:FIB##@"},
        {Flat::Future, Qst::Mama, "cme:KE@#.K"},
        {Flat::Future, Qst::Exegy, "BR:BY:IND@##"},
        {Flat::Future, Qst::Mama, "bpipe_asia:PT@#.MSE"},
        {Flat::Future, Qst::Feedos, "XEUR@***####"},
        {Flat::Commodity, Qst::Mama, "bpipe_asia:AU.SHGD"},
        {Flat::Commodity, Qst::Mama, "bpipe_24hr:LMCADS0#.LME"},
        {Flat::Currency, Qst::Mama, "bpipe_24hr:USD#M.CMPN"},
        {Flat::Future, Qst::Mama, "bpipe_24hr:**@#.CBT"},
        {Flat::Future, Qst::Mama, "bpipe_euro:**@#.EOP1"},
        {Flat::Index, Qst::Activ, "***"},
        {Flat::Domestic_equity, Qst::Activ, "***.OB-1"},
        {Flat::Domestic_equity, Qst::Activ, "***.QO:"},
        {Flat::Domestic_equity, Qst::Activ, "***.N"},
        {Flat::Domestic_equity_option, Qst::Activ, "***/*/*.W"},
        {Flat::Domestic_equity_option, Qst::Activ, "***#/X##.C2"},
        {Flat::Foreign_equity, Qst::Activ, "***.T"},
        {Flat::Foreign_equity, Qst::Activ, "**.TO"},
        {Flat::Index_option, Qst::Mama, "bpipe_euro_tcp:OKS2K_##/##/##_P#,###.EUX"},
        {Flat::Currency, Qst::Mama, "reuters:***="},
        {Flat::Foreign_equity, Qst::Mama, "reuters_lbm:***.IS"},
        {Flat::Foreign_equity, Qst::Mama, "bpipe_asia:**.CT"},
        {Flat::Domestic_equity, Qst::Mama, "bpipe_siac:***"},
        {Flat::Foreign_equity, Qst::Mama, "bpipe_asia:####.JP"},
        {Flat::Foreign_equity, Qst::Mama, "bpipe_euro:***.LN"},
        {Flat::Currency, Qst::Mama, "bpipe_euro_df:***.MICE"},
        {Flat::Domestic_equity, Qst::Mama, "nasdaq_consolidated_lbm:****"},
        {Flat::Domestic_equity, Qst::Mama, "nyse_openbook:***"},
        {Flat::Domestic_equity, Qst::Mama, "lavaflow:****"},
        {Flat::Foreign_equity, Qst::Mama, "bovespa:****#.UMDF1"},
        {Flat::Currency, Qst::Mama, "ebs_live:EUR/USD"},
        {Flat::Commodity, Qst::Mama, "ebs_live:XAU/USD"},
        {Flat::Currency, Qst::Mama, "hotspotfx_ny:***/***"},
        {Flat::Currency, Qst::Mama, "fxall_x:***/***"},
        {Flat::Foreign_equity_option, Qst::Feedos, "XEUR@O***"},
        {Flat::Domestic_equity, Qst::Ouch_pricing, "****"},
        {Flat::Domestic_equity, Qst::Exegy, "US:N:***"},
        {Flat::Domestic_equity, Qst::Exegy, "US:NX:****"},
        {Flat::Foreign_equity, Qst::Exegy, "DE:XE:***"},
        {Flat::Domestic_equity_option, Qst::Exegy, "US:OW:***"},
        {Flat::Foreign_equity_option, Qst::Exegy, "DE:XY:O***"},
        {Flat::Domestic_equity, Qst::Activ, "***.PK"},
        {Flat::Domestic_equity, Qst::Activ, "****"},
        {Flat::Domestic_equity, Qst::Exegy, "US:N:***:X"},
        {Flat::Foreign_equity, Qst::Mama, "bpipe_euro:***.ZZ"},
        {Flat::Future, Qst::Mama, "bpipe_24hr_xyz:HO@#.NYM"},
    };
    return s;
}

// One lookup request; in the inner key, `first` is the source and `second` the symbol text.
struct key {
    Flat kind;
    tolvar::Symbol::Normalization::Key::t key;
};

// Builds the keys once from a fixed seed, so both sides look up the same keys in the same order
// and runs are comparable.
const std::vector<key>& keys() {
    static const std::vector<key> ks = [] {
        Random::t rng = Random::make({77});
        const std::string months = "FGHJKMNQUVXZ";
        std::vector<key> out;
        out.reserve(key_count);
        for (size_t i = 0; i < key_count; ++i) {
            // The draw is used directly as an index, so it has to lie between 0 and the number of
            // shapes minus 1; the letter draws below rely on the same property.
            const shape& s = shapes()[static_cast<size_t>(
                Random::int_(rng, static_cast<int64_t>(shapes().size())))];
            std::string text = s.text;
            // Placeholders are replaced in place, one character for one, so the length stays that
            // of the shape: "cme:HO@#.MA" can become "cme:HOZ5.MA".
            for (char& ch : text) {
                if (ch == '#') {
                    ch = static_cast<char>('0' + Random::int_(rng, 10));
                } else if (ch == '@') {
                    // The 12 must equal the length of `months`.
                    ch = months[static_cast<size_t>(Random::int_(rng, 12))];
                } else if (ch == '*') {
                    ch = static_cast<char>('A' + Random::int_(rng, 26));
                }
            }
            out.push_back({s.kind, {s.source, std::move(text)}});
        }
        return out;
    }();
    return ks;
}

// Both sides start from this one table: ours looks keys up in it and peer_copy translates it.
const Table::t& table() {
    return tolvar::Normalization_tables::permissive();
}

std::optional<Rule::t> ours(const key& k) {
    return Table::lookup(table(), k.kind, k.key);
}

// ---- the peer ----

// A compiled expression with its own match data, reused by every match.
struct peer_regex {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;

    // A pattern that does not compile throws, so a constructed object always has its code. The
    // result of the JIT request is dropped on purpose, since pcre2_match works with or without JIT
    // code.
    explicit peer_regex(const std::string& pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                             &error, &offset, nullptr);
        if (code == nullptr) {
            throw std::runtime_error("pcre2_compile: " + pattern);
        }
        (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        // The match data is sized for the groups of this very pattern, and keeping it here saves
        // an allocation on every match.
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    // The destructor frees both handles, so a copy would free them a second time. This is also why
    // peer_table holds these objects through unique_ptr.
    peer_regex(const peer_regex&) = delete;
    peer_regex& operator=(const peer_regex&) = delete;
    ~peer_regex() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }

    // The match has to begin at the first character but may end anywhere, so "HO" would match
    // "HOZ5". Although the method is const, it writes into the shared match data, so two threads
    // must not use one object at the same time.
    bool matches_at_start(std::string_view subject) const {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, PCRE2_ANCHORED, data, nullptr);
        // "No match" is itself a negative code and must be told apart before the general test
        // below, which treats the remaining negative codes as failures.
        if (rc == PCRE2_ERROR_NOMATCH) {
            return false;
        }
        if (rc < 0) {
            throw std::runtime_error("pcre2_match failed");
        }
        return true;
    }
};

// The table's patterns as plain trees.
struct peer_node {
    // The first six mirror the connectives and constants of the table's own expressions; the
    // others stand for the predicates found at their leaves.
    enum class op {
        True,
        False,
        And,
        Or,
        Not,
        If,
        Source,
        Regex,
        Kind,
        No_extension,
        Extension,
        Extensions
    };
    // The operation decides which of the fields below have meaning; the others keep their
    // defaults.
    op o = op::True;
    // The operands, in evaluation order: two for And and Or, one for Not, and condition,
    // then-branch and else-branch for If. peer_eval indexes them without checking, so the builder
    // must supply exactly that many.
    std::vector<peer_node> sub;
    Qst source{};
    Flat kind{};
    // Not owned; it points at an object held by peer_table::regexes, so a node must not outlive
    // its table.
    const peer_regex* regex = nullptr;
    // Holds one string for Extension and the whole list for Extensions, which lets peer_eval treat
    // both alike.
    std::vector<std::string> extensions;
};

struct peer_table {
    // The unique_ptr keeps each expression at a fixed address while this vector grows or the table
    // is moved, so the pointers in the nodes stay valid.
    std::vector<std::unique_ptr<peer_regex>> regexes;
    // Runs parallel to `actions`: the pattern at index i belongs to the action at index i, and
    // their order is the priority of the entries.
    std::vector<peer_node> patterns;
    std::vector<Rule::t> actions;
};

// Takes what follows the last dot: "a.b.NYM" gives "NYM", and a text ending in a dot gives an
// empty extension, which differs from none. The view points into the argument, so it lives only as
// long as that text.
std::optional<std::string_view> peer_extension(std::string_view text) {
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    return text.substr(dot + 1);
}

// Evaluates the tree recursively and carries the three parts of a key along unchanged.
bool peer_eval(const peer_node& n, Flat kind, Qst source, std::string_view text) {
    using op = peer_node::op;
    switch (n.o) {
    case op::True:
        return true;
    case op::False:
        return false;
    case op::And:
        // The second operand is skipped when the first is false, so a cheap source or kind test
        // placed first saves running an expression.
        return peer_eval(n.sub[0], kind, source, text) && peer_eval(n.sub[1], kind, source, text);
    case op::Or:
        return peer_eval(n.sub[0], kind, source, text) || peer_eval(n.sub[1], kind, source, text);
    case op::Not:
        return !peer_eval(n.sub[0], kind, source, text);
    case op::If:
        // Just one of the two branches is evaluated.
        return peer_eval(n.sub[0], kind, source, text) ? peer_eval(n.sub[1], kind, source, text)
                                                       : peer_eval(n.sub[2], kind, source, text);
    case op::Source:
        return source == n.source;
    case op::Regex:
        return n.regex->matches_at_start(text);
    case op::Kind:
        return kind == n.kind;
    case op::No_extension:
        return text.find('.') == std::string_view::npos;
    case op::Extension:
    case op::Extensions: {
        const std::optional<std::string_view> ext = peer_extension(text);
        // A text without a dot has no extension and matches none, not even an empty string in the
        // list.
        if (!ext) {
            return false;
        }
        for (const std::string& e : n.extensions) {
            if (*ext == e) {
                return true;
            }
        }
        return false;
    }
    }
    // Each operation returns inside the switch, so this is reached only for a value outside the
    // enum.
    return false;
}

// The index of the first entry whose pattern holds, or none.
std::optional<size_t> peer_entry(const peer_table& t, const key& k) {
    // The scan is linear and the first hit wins, so a later entry counts only for keys that all
    // earlier ones refuse.
    for (size_t i = 0; i < t.patterns.size(); ++i) {
        if (peer_eval(t.patterns[i], k.kind, k.key.first, k.key.second)) {
            return i;
        }
    }
    return std::nullopt;
}

// Turns the index into a copy of the rule. The index search is a function of its own because
// check_agreement compares entries as well as rules.
std::optional<Rule::t> peer(const peer_table& t, const key& k) {
    const std::optional<size_t> i = peer_entry(t, k);
    if (!i) {
        return std::nullopt;
    }
    return t.actions[*i];
}

// Copies a pattern, compiling each of our expressions once (the tables share them).
struct peer_builder {
    peer_table& out;
    // Maps the address of one of our compiled expressions to the peer's counterpart. The addresses
    // serve purely as identities and are never read through.
    std::map<const void*, const peer_regex*> compiled;

    // Translates a pattern top down: constants return at once, a Base goes to leaf, and the
    // connectives set their operation and operand count and leave the recursion to the loop at the
    // end.
    peer_node node(const Table::pattern& p) {
        using kind = plinth::Blang::kind;
        using op = peer_node::op;
        peer_node n;
        int operands = 0;
        switch (p.kind()) {
        case kind::True:
            n.o = op::True;
            return n;
        case kind::False:
            n.o = op::False;
            return n;
        case kind::Base:
            return leaf(p.value());
        case kind::And:
            n.o = op::And;
            operands = 2;
            break;
        case kind::Or:
            n.o = op::Or;
            operands = 2;
            break;
        case kind::Not:
            n.o = op::Not;
            operands = 1;
            break;
        case kind::If:
            n.o = op::If;
            operands = 3;
            break;
        }
        // Operands are appended in their original order, which both the If case and the
        // short-circuiting in peer_eval depend on.
        for (int i = 0; i < operands; ++i) {
            n.sub.push_back(node(p.sub(i)));
        }
        return n;
    }

    // Translates one predicate by trying the alternatives of the variant in turn.
    peer_node leaf(const Table::predicate& pred) {
        using op = peer_node::op;
        peer_node n;
        if (const auto* s = std::get_if<Table::Source>(&pred)) {
            n.o = op::Source;
            n.source = s->q;
        } else if (const auto* r = std::get_if<Table::Symbol_regexp>(&pred)) {
            n.o = op::Regex;
            // Predicates that share one code object get the same address here, and therefore share
            // one peer_regex.
            const void* id = &r->r.rex().code();
            // A single lookup both finds an existing entry and reserves a new one. The null
            // pointer is a placeholder that is filled in just below, when the entry is new.
            auto [it, added] = compiled.try_emplace(id, nullptr);
            if (added) {
                out.regexes.push_back(std::make_unique<peer_regex>(Table::Regexp::to_string(r->r)));
                it->second = out.regexes.back().get();
            }
            n.regex = it->second;
        } else if (const auto* k = std::get_if<Table::Kind>(&pred)) {
            n.o = op::Kind;
            n.kind = k->k;
        } else if (std::holds_alternative<Table::No_extension>(pred)) {
            n.o = op::No_extension;
        } else if (const auto* e = std::get_if<Table::Extension>(&pred)) {
            n.o = op::Extension;
            n.extensions = {e->e};
        } else {
            // The last alternative is assumed, not tested: if the variant gained another one,
            // std::get would throw here.
            n.o = op::Extensions;
            n.extensions = std::get<Table::Extensions>(pred).l;
        }
        return n;
    }
};

const peer_table& peer_copy() {
    static const peer_table t = [] {
        peer_table out;
        // The builder writes into `out` by reference and is needed only during the copy. The nodes
        // point at heap objects, so returning the table does not disturb them.
        peer_builder b{out, {}};
        for (const Table::entry& e : table()) {
            // Pattern and action are appended together, which keeps both vectors in step and in
            // the table's order.
            out.patterns.push_back(b.node(e.pattern));
            out.actions.push_back(e.action);
        }
        return out;
    }();
    return t;
}

// Brings a rule into a form that can be compared and gives the absence of a rule a text of its
// own.
std::string rule_text(const std::optional<Rule::t>& r) {
    return r ? parenlib::Sexp::to_string_mach(Rule::sexp_of_t(*r)) : "none";
}

// Every key takes the same entry and rule on both sides; the keys reach many entries.
void check_agreement() {
    const peer_table& t = peer_copy();
    std::vector<bool> reached(t.patterns.size(), false);
    for (const key& k : keys()) {
        const std::optional<size_t> entry = peer_entry(t, k);
        std::optional<size_t> our_entry;
        // The lookup yields only a rule, so our entry is found by a scan that stops at the first
        // match. Comparing indices also catches two different entries that happen to carry the
        // same rule.
        for (size_t i = 0; i < table().size() && !our_entry; ++i) {
            if (Table::detail::matches(table()[i].pattern, k.kind, k.key)) {
                our_entry = i;
            }
        }
        if (entry != our_entry || rule_text(ours(k)) != rule_text(peer(t, k))) {
            std::fprintf(stderr, "symbol_bench: the peer normalises %s differently from ours\n",
                         k.key.second.c_str());
            // Exits before any benchmark has run, so no ratio is reported for sides that disagree.
            std::exit(1);
        }
        // When both sides find no entry there is nothing to mark.
        if (entry) {
            reached[*entry] = true;
        }
    }
    size_t n = 0;
    for (bool r : reached) {
        n += r ? 1 : 0;
    }
    std::printf("keys reach %zu of the table's %zu entries\n", n, t.patterns.size());
}

// ---- benchmarks ----

template <typename F>
void run(benchmark::State& state, F lookup) {
    // Fetched before the loop, so that building the keys is never timed.
    const std::vector<key>& ks = keys();
    for (auto _ : state) {
        for (const key& k : ks) {
            benchmark::DoNotOptimize(lookup(k));
        }
    }
    // One iteration is a pass over all keys, so the rate is lookups per second while the time
    // shown is that of 50,000 lookups.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ks.size()));
}

void BM_normalize_ours(benchmark::State& state) {
    run(state, ours);
}
void BM_normalize_peer(benchmark::State& state) {
    const peer_table& t = peer_copy();
    // The translated table is captured by reference, which holds because it is a static that lasts
    // until the program ends.
    run(state, [&](const key& k) { return peer(t, k); });
}

BENCHMARK(BM_normalize_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_normalize_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    // Besides comparing the sides, this builds the keys and the peer's table, so neither falls
    // into the first benchmark.
    check_agreement();
    return bench::run_with_ratios(argc, argv,
                                  {{"normalize", "BM_normalize_ours", "BM_normalize_peer"}});
}
