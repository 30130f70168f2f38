// Consolidating ticks against a plain-struct baseline: a stream from three quoting venues and
// one book per symbol goes through the engine's handle_tick, and through a table of small
// per-source structs that merges the same best bid and ask (the book uncrossed) after every
// tick. The engine also returns the tick and the whole consolidated tick, as its interface
// does; the baseline gives the merged quote. Book uncrossing alone is compared with the
// baseline's uncrossing of the same books.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/tick/consolidator.hpp"
#include "domain/tick/tick.hpp"
#include "domain/tick/tick_abstract_fields.hpp"
#include "domain/tick/uncross_book.hpp"

namespace {

namespace Random = plinth::Plinth_random::State;
namespace C = tolvar::Consolidator;
namespace Tick = tolvar::Tick;
namespace Uncross_book = tolvar::Uncross_book;

// Symbols are numbered from 0 to symbol_count - 1 in the stream, the engine's configuration and
// the baseline's table; with four sources each that makes 800 source RICs.
constexpr int symbol_count = 200;
// Sources per symbol: the venues quote, the last one sends its book.
constexpr int source_count = 4;
// The extension in source_ext, the uncrossing mode in make_engine and the special branch of
// on_tick all go by this index, so the book source has to stay last in the table.
constexpr int book_source = source_count - 1;
const char* const source_ext[source_count] = {"A", "B", "D", "BK"};
constexpr size_t tick_count = 200'000;
constexpr size_t book_count = 100'000;
// Bounds the levels random_book draws per side and sizes the stack arrays of plain_uncross.
// good_levels writes into those arrays without looking at their length, so a book given to the
// baseline must have at most this many levels a side.
constexpr size_t max_levels = 8;
// Seconds: a source quiet for longer is left out of the merge.
constexpr double staleness = 2.0;

// ---- inputs ----

// One book as both sides read it: parallel price and size arrays per side, best first.
struct book_arrays {
    bool allow_negative_prices = false;
    std::vector<double> bids;
    std::vector<int64_t> bid_sizes;
    std::vector<double> asks;
    std::vector<int64_t> ask_sizes;
};

// A book around `mid`: a quarter with the bids raised by two to eight cents, most of those
// crossed; a few levels of size 0 or an empty side, and now and then bids out of order.
book_arrays random_book(Random::t& rng, double mid) {
    book_arrays b;
    // int_ draws from 0 up to but not including its bound, so a side starts with 1 to 8 levels.
    const size_t nb = 1 + static_cast<size_t>(Random::int_(rng, max_levels));
    const size_t na = 1 + static_cast<size_t>(Random::int_(rng, max_levels));
    // The raise is 2, 4, 6 or 8 cents. With mid 20.00 the best bid is otherwise 19.98 or 19.99 and
    // the best ask 20.01 or 20.02, so a raise of 6 cents crosses them, while one of 2 cents can
    // still leave a gap.
    const double cross =
        Random::int_(rng, 4) == 0 ? 0.01 * static_cast<double>(2 + 2 * Random::int_(rng, 4)) : 0.0;
    for (size_t i = 0; i < nb; ++i) {
        // Neighbouring levels can share a price: i = 0 with a draw of 1 and i = 1 with a draw of 0
        // are both two cents from mid. The order check in good_levels accepts such ties.
        b.bids.push_back(mid - 0.01 * static_cast<double>(i + 1 + Random::int_(rng, 2)) + cross);
        b.bid_sizes.push_back(Random::int_(rng, 20) == 0 ? 0 : 100 * (1 + Random::int_(rng, 10)));
    }
    for (size_t i = 0; i < na; ++i) {
        b.asks.push_back(mid + 0.01 * static_cast<double>(i + 1 + Random::int_(rng, 2)));
        b.ask_sizes.push_back(Random::int_(rng, 20) == 0 ? 0 : 100 * (1 + Random::int_(rng, 10)));
    }
    // The sizes stay in the order they were drawn. They do not depend on the price, so pairing
    // them by position after the sort is as random as before.
    std::sort(b.bids.begin(), b.bids.end(), std::greater<>());
    std::sort(b.asks.begin(), b.asks.end());
    // The swap leads to an order error only if both levels have a size above 0 and their prices
    // differ, since good_levels drops empty levels first and accepts equal prices.
    if (nb > 1 && Random::int_(rng, 50) == 0) {
        std::swap(b.bids[0], b.bids[1]);
    }
    if (Random::int_(rng, 100) == 0) {
        // Prices and sizes are cleared together to keep the two arrays the same length.
        b.asks.clear();
        b.ask_sizes.clear();
    }
    return b;
}

// Symbol 7 with source 3 gives S007.BK. The instruments, the ticks and the baseline's index all
// take their text from here, so a tick's RIC is found on both sides.
std::string ric_text(int symbol, int source) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "S%03d.%s", symbol, source_ext[source]);
    return buf;
}
// Symbol 7 gives S007.C. The extension C is not in source_ext, so a consolidated RIC never equals
// the RIC of a source.
std::string consolidated_text(int symbol) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "S%03d.C", symbol);
    return buf;
}

// What the baseline reads of a tick: its source's RIC, its quote and, from a book source, its
// book.
struct plain_tick {
    std::string ric;
    double time = 0;
    std::optional<double> bid;
    std::optional<double> ask;
    int64_t bsize = 0;
    int64_t asize = 0;
    bool bid_lrp = false;
    bool ask_lrp = false;
    // Not owned: points into stream::books, and stays null for a venue's tick.
    const book_arrays* book = nullptr;
};

// ticks[i] and plain[i] are the same tick in the two forms. The pointers in plain lead into books,
// so a copied stream would still point at the books of the one it was copied from; a move keeps
// them valid, because the vector's buffer moves along.
struct stream {
    std::vector<Tick::t> ticks;
    std::vector<plain_tick> plain;
    std::vector<book_arrays> books;  // the books of the book sources' ticks, in stream order
};

// Ticks a millisecond apart on random sources; each symbol's mid walks by a cent. A venue's
// quote is one to three cents either side of it, a side missing or flagged as a retail price
// now and then; sizes are whole lots, so equal prices from several venues add up.
const stream& ticks() {
    // Built on the first call from a fixed seed, then shared by the checks and the timed runs, so
    // both sides see identical input.
    static const stream s = [] {
        Random::t rng = Random::make({2026});
        stream out;
        std::vector<double> mid(symbol_count);
        for (double& m : mid) {
            // Starting mids lie between 50.00 and 149.99.
            m = 50.0 + static_cast<double>(Random::int_(rng, 10000)) / 100.0;
        }
        std::vector<std::pair<int, int>> picks;
        for (size_t i = 0; i < tick_count; ++i) {
            // Symbols and sources are drawn for the whole stream before any quote or book, so a
            // change to the price draws below leaves the sequence of sources as it was.
            picks.emplace_back(static_cast<int>(Random::int_(rng, symbol_count)),
                               static_cast<int>(Random::int_(rng, source_count)));
        }
        // There cannot be more books than ticks, so this reserve rules out a reallocation, which
        // would leave the book pointers already stored in plain dangling.
        out.books.reserve(tick_count);
        const double start = 1'710'169'200.0;
        for (size_t i = 0; i < tick_count; ++i) {
            const auto [sym, src] = picks[i];
            // The draw is 0, 1 or 2, so the step is one cent down, none or one cent up.
            mid[sym] += 0.01 * static_cast<double>(Random::int_(rng, 3) - 1);
            plain_tick p;
            p.ric = ric_text(sym, src);
            // The stream spans 200 seconds. With 800 sources picked at random, one source ticks
            // about every 0.8 seconds on average, so some gaps exceed the 2.0 seconds of staleness
            // and that rule gets exercised too.
            p.time = start + 0.001 * static_cast<double>(i);
            Tick::t t = Tick::null(tolvar::Symbol::Reuters::of_string(p.ric), {.time = p.time});
            if (src == book_source) {
                out.books.push_back(random_book(rng, mid[sym]));
                const book_arrays& b = out.books.back();
                // The quote fields of p stay empty here; the baseline takes a book source's prices
                // from the book alone.
                p.book = &b;
                t.bids = b.bids;
                t.bid_sizes = b.bid_sizes;
                t.asks = b.asks;
                t.ask_sizes = b.ask_sizes;
            } else {
                // One side in 50 is missing, and its size then stays 0.
                if (Random::int_(rng, 50) != 0) {
                    p.bid = mid[sym] - 0.01 * static_cast<double>(1 + Random::int_(rng, 3));
                    p.bsize = 100 * (1 + Random::int_(rng, 10));
                }
                if (Random::int_(rng, 50) != 0) {
                    p.ask = mid[sym] + 0.01 * static_cast<double>(1 + Random::int_(rng, 3));
                    p.asize = 100 * (1 + Random::int_(rng, 10));
                }
                // The flags are drawn whether or not the side has a price, so a missing side can
                // be flagged as well.
                p.bid_lrp = Random::int_(rng, 100) == 0;
                p.ask_lrp = Random::int_(rng, 100) == 0;
                t.bid = p.bid;
                t.ask = p.ask;
                t.bsize = p.bsize;
                t.asize = p.asize;
                // The engine reads the flags from abstract_fields, which is set only when at least
                // one flag is on; most ticks keep what Tick::null gave them.
                if (p.bid_lrp || p.ask_lrp) {
                    t.abstract_fields = tolvar::Tick_abstract_fields::create(
                        {.bid_lrp = p.bid_lrp, .ask_lrp = p.ask_lrp});
                }
            }
            out.ticks.push_back(std::move(t));
            out.plain.push_back(std::move(p));
        }
        return out;
    }();
    return s;
}

// ---- ours ----

C::t make_engine() {
    // One list of instruments serves all symbols, while each symbol gets its own configuration
    // element naming its four sources.
    std::vector<tolvar::Instrument::t> instruments;
    std::vector<C::Config::element> elements;
    for (int sym = 0; sym < symbol_count; ++sym) {
        C::Config::element e{tolvar::Symbol::Reuters::of_string(consolidated_text(sym)),
                             {},
                             staleness,
                             std::nullopt};
        for (int src = 0; src < source_count; ++src) {
            tolvar::Instrument::create_args a;
            a.trading = a.position = ric_text(sym, src);
            a.reuters = ric_text(sym, src);
            instruments.push_back(tolvar::Instrument::create(a, true));
            // Sources are added in index order, the order in which the baseline merges them. The
            // last one is set to have its book uncrossed, matching the branch for book_source in
            // on_tick.
            e.consolidation.emplace_back(tolvar::Symbol::Reuters::of_string(a.reuters),
                                         src == book_source
                                             ? C::Tick_fields::t::Markets_from_book_uncrossing
                                             : C::Tick_fields::t::Markets);
        }
        elements.push_back(std::move(e));
    }
    return C::create_exn(C::Config::create_exn(std::move(elements)), instruments);
}

// ---- the baseline ----

// The book matched level by level, as the baseline reports it.
struct plain_uncrossed {
    // error comes first, so a default result is an error. not_crossed must stay last, since
    // check_books_agree sizes its counters by it.
    enum kind_t { error, two_sided, one_sided, no_side_left, not_crossed };
    kind_t kind = error;
    // Set only for errors. The defaulted comparison below compares this pointer and not the text,
    // so check_books_agree compares the text itself and then clears the pointer.
    const char* message = nullptr;
    double clearing_price = 0;
    // Above 0 only for two_sided. When a side runs out, both this and the clearing price stay 0.
    int64_t cleared_size = 0;
    double bid = 0;
    int64_t bsize = 0;
    double ask = 0;
    int64_t asize = 0;
    // The side left of a one-sided market.
    bool buy = false;
    bool operator==(const plain_uncrossed&) const = default;
};

struct level {
    double price;
    int64_t size;
};

// The good levels of a side (good price, size above 0) into `out`, or an error.
const char* good_levels(bool allow_negative_prices, bool bids, const std::vector<double>& prices,
                        const std::vector<int64_t>& sizes, level* out, size_t& n) {
    // The texts returned here have to equal the engine's word for word, because check_books_agree
    // compares them.
    if (prices.size() != sizes.size()) {
        return "uncross_book: prices and sizes differ in length";
    }
    n = 0;
    for (size_t i = 0; i < prices.size(); ++i) {
        // Bad levels go before the order is checked, so a level of size 0 that is out of order
        // does no harm: bids 19.98 with size 0 and then 19.99 with size 100 leave one good level
        // and pass.
        if ((allow_negative_prices || prices[i] > 0.0) && sizes[i] > 0) {
            out[n++] = {prices[i], sizes[i]};
        }
    }
    if (n == 0) {
        return "uncross_book: good_entries is empty";
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        // Bids may not rise and asks may not fall from one level to the next; equal neighbours
        // pass.
        if (bids ? out[i].price < out[i + 1].price : out[i].price > out[i + 1].price) {
            return "uncross_book: bids or asks are not monotone";
        }
    }
    return nullptr;
}

// Walks both sides from the best level down, matching sizes until the prices no longer cross or a
// side runs out. Bids 10.03 x 300 and 10.01 x 100 against asks 10.02 x 200 and 10.04 x 100 match
// 200, then stop as 10.04 is above 10.03: two_sided, clearing at 10.025, with 10.03 x 100 and
// 10.04 x 100 standing.
plain_uncrossed plain_uncross(const book_arrays& b) {
    plain_uncrossed r;
    // Tested ahead of the lengths and levels, so an empty side gets this message whatever else is
    // wrong with the book.
    if (b.bids.empty() || b.asks.empty()) {
        r.message = "uncross_book: bids or asks empty";
        return r;
    }
    level bids[max_levels];
    level asks[max_levels];
    size_t nb = 0;
    size_t na = 0;
    // Bids are examined first, and asks only if the bids are good, so a book with errors on both
    // sides reports the one for the bids.
    r.message = good_levels(b.allow_negative_prices, true, b.bids, b.bid_sizes, bids, nb);
    if (r.message == nullptr) {
        r.message = good_levels(b.allow_negative_prices, false, b.asks, b.ask_sizes, asks, na);
    }
    if (r.message != nullptr) {
        return r;
    }
    // Equal best prices count as crossed and go on to the matching below.
    if (asks[0].price > bids[0].price) {
        r.kind = plain_uncrossed::not_crossed;
        r.clearing_price = (asks[0].price + bids[0].price) / 2.0;
        r.bid = bids[0].price;
        r.bsize = bids[0].size;
        r.ask = asks[0].price;
        r.asize = asks[0].size;
        return r;
    }
    size_t ib = 0;
    size_t ia = 0;
    // What is still unmatched of the current level on each side; the sizes in the arrays are left
    // as they are.
    int64_t bstand = bids[0].size;
    int64_t astand = asks[0].size;
    int64_t cleared = 0;
    double last_bid = 0;
    double last_ask = 0;
    while (true) {
        // Cannot hold on the first pass, because the test above has returned already. On later
        // passes last_bid and last_ask are set from the match before, which the clearing price
        // needs.
        if (asks[ia].price > bids[ib].price) {
            r.kind = plain_uncrossed::two_sided;
            r.clearing_price = (last_bid + last_ask) / 2.0;
            r.cleared_size = cleared;
            r.bid = bids[ib].price;
            r.bsize = bstand;
            r.ask = asks[ia].price;
            r.asize = astand;
            return r;
        }
        // The smaller standing size is matched in full, so at least one side moves to its next
        // level on each pass and the loop ends.
        const int64_t m = std::min(bstand, astand);
        const bool bid_left = bstand > m || ib + 1 < nb;
        const bool ask_left = astand > m || ia + 1 < na;
        // A match that uses up a side is not counted, because the outcomes returned just below
        // carry no cleared size or price.
        if (bid_left && ask_left) {
            cleared += m;
            last_bid = bids[ib].price;
            last_ask = asks[ia].price;
        }
        if (!bid_left || !ask_left) {
            if (!bid_left && !ask_left) {
                r.kind = plain_uncrossed::no_side_left;
                return r;
            }
            r.kind = plain_uncrossed::one_sided;
            r.buy = bid_left;
            if (bid_left) {
                // The rest of the current level if some of it is unmatched, otherwise the whole
                // next level. With bid 10.03 x 300 against a lone ask 10.02 x 200, the side left
                // is a buy of 100 at 10.03.
                r.bid = bstand > m ? bids[ib].price : bids[ib + 1].price;
                r.bsize = bstand > m ? bstand - m : bids[ib + 1].size;
            } else {
                r.ask = astand > m ? asks[ia].price : asks[ia + 1].price;
                r.asize = astand > m ? astand - m : asks[ia + 1].size;
            }
            return r;
        }
        if (bstand > m) {
            bstand -= m;
        } else {
            // The next index exists: the current level is used up, so bid_left can be true only
            // through ib + 1 < nb. The asks below follow the same reasoning.
            bstand = bids[++ib].size;
        }
        if (astand > m) {
            astand -= m;
        } else {
            astand = asks[++ia].size;
        }
    }
}

// No price means no quote on this side. merge then gives size 0, which matters because the check
// compares sizes even where the price is missing.
struct side {
    std::optional<double> price;
    int64_t size = 0;
};
struct best {
    side bid;
    side ask;
};

// The higher bid or lower ask wins, equal prices add their sizes, a flagged side is left out.
side merge(bool buy, const side& acc, const side& source, bool flagged) {
    // From here on a flagged price is treated just like a missing one.
    const std::optional<double> p = flagged ? std::nullopt : source.price;
    // The size is dropped together with a missing price, so the size of a flagged side does not
    // reach the result.
    if (!acc.price) {
        return p ? side{p, source.size} : side{};
    }
    if (!p) {
        return acc;
    }
    const bool acc_wins = buy ? *acc.price > *p : *acc.price < *p;
    if (acc_wins) {
        return acc;
    }
    // The source's price is better and replaces the accumulated side. For bids, 50.01 x 200
    // followed by 50.02 x 300 gives 50.02 x 300, while 50.01 x 300 would have added up to 50.01 x
    // 500.
    if (*acc.price != *p) {
        return {p, source.size};
    }
    return {acc.price, acc.size + source.size};
}

// The last tick of one source of one symbol.
struct source_state {
    // A source that has not ticked keeps time 0, which is far more than staleness before any time
    // in the stream, so on_tick leaves it out without a separate flag.
    double time = 0;
    side bid;
    side ask;
    bool bid_lrp = false;
    bool ask_lrp = false;
    const book_arrays* book = nullptr;
};

struct symbol_state {
    source_state sources[source_count];
};

// Keeps the last tick of each source and rebuilds the symbol's best bid and ask from all four on
// each tick. Ticks must come in time order, with a reset before the stream is played again.
class baseline {
public:
    baseline() {
        for (int sym = 0; sym < symbol_count; ++sym) {
            for (int src = 0; src < source_count; ++src) {
                index_.emplace(ric_text(sym, src), std::pair{sym, src});
            }
        }
    }

    // Without this a second pass would merge ticks from the end of the previous one: their age
    // would be negative and so never count as stale. The index does not change and is kept.
    void reset() { std::fill(symbols_.begin(), symbols_.end(), symbol_state{}); }

    best on_tick(const plain_tick& t) {
        const auto found = index_.find(t.ric);
        if (found == index_.end()) {
            std::fprintf(stderr, "unknown symbol %s\n", t.ric.c_str());
            std::abort();
        }
        symbol_state& s = symbols_[found->second.first];
        // The new tick replaces the source's whole state, so a tick without a bid also removes the
        // bid the source had before.
        s.sources[found->second.second] = {t.time,    {t.bid, t.bsize}, {t.ask, t.asize},
                                           t.bid_lrp, t.ask_lrp,        t.book};
        best m;
        for (int src = 0; src < source_count; ++src) {
            const source_state& q = s.sources[src];
            // Age is measured against the arriving tick, so the source that just ticked is always
            // included, and one exactly 2.0 seconds old still counts.
            if (t.time - q.time > staleness) {
                continue;
            }
            side bid = q.bid;
            side ask = q.ask;
            if (src == book_source) {
                // Cleared first, so a book that gives an error or has no side left adds nothing to
                // the merge.
                bid = ask = {};
                if (q.book != nullptr) {
                    // Uncrossed again on each tick of the symbol while the book is fresh, even
                    // when the tick came from a venue; no result is kept between ticks.
                    const plain_uncrossed u = plain_uncross(*q.book);
                    if (u.kind == plain_uncrossed::two_sided ||
                        u.kind == plain_uncrossed::not_crossed ||
                        (u.kind == plain_uncrossed::one_sided && u.buy)) {
                        bid = {u.bid, u.bsize};
                    }
                    if (u.kind == plain_uncrossed::two_sided ||
                        u.kind == plain_uncrossed::not_crossed ||
                        (u.kind == plain_uncrossed::one_sided && !u.buy)) {
                        ask = {u.ask, u.asize};
                    }
                }
            }
            m.bid = merge(true, m.bid, bid, q.bid_lrp);
            m.ask = merge(false, m.ask, ask, q.ask_lrp);
        }
        return m;
    }

private:
    std::unordered_map<std::string, std::pair<int, int>> index_;
    // An int does not convert to symbol_state, so these braces choose the size constructor and
    // make 200 default states.
    std::vector<symbol_state> symbols_{symbol_count};
};

// ---- the outcomes agree ----

[[noreturn]] void disagree(const char* what, size_t i) {
    std::fprintf(stderr, "consolidation_bench: %s differ at input %zu\n", what, i);
    std::abort();
}

// Brings the engine's result into the baseline's form for the comparison. An error keeps the
// default kind and a null message, as its text is compared separately.
plain_uncrossed as_plain(const plinth::Or_error::t<Uncross_book::Return::t>& r) {
    plain_uncrossed p;
    if (r.is_error()) {
        return p;
    }
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Uncross_book::Return::no_side_left>) {
                p.kind = plain_uncrossed::no_side_left;
            } else if constexpr (std::is_same_v<M, Uncross_book::Return::one_sided_market>) {
                p.kind = plain_uncrossed::one_sided;
                p.buy = m.market.side == tolvar::Dir::t::Buy;
                (p.buy ? p.bid : p.ask) = m.market.price;
                (p.buy ? p.bsize : p.asize) = m.market.size;
            } else {
                // Takes the two remaining outcomes together, relying on both having a market with
                // the same field names. A further outcome would need a branch of its own.
                p.kind = std::is_same_v<M, Uncross_book::Return::two_sided_market>
                             ? plain_uncrossed::two_sided
                             : plain_uncrossed::not_crossed;
                p.clearing_price = m.market.clearing_price;
                p.cleared_size = m.market.cleared_size;
                p.bid = m.market.bid;
                p.bsize = m.market.bsize;
                p.ask = m.market.ask;
                p.asize = m.market.asize;
            }
        },
        r.ok_value());
    return p;
}

// Every outcome occurs, and both sides reach it with the same figures or error.
void check_books_agree(const std::vector<book_arrays>& books) {
    int64_t kinds[plain_uncrossed::not_crossed + 1] = {};
    for (size_t i = 0; i < books.size(); ++i) {
        const book_arrays& b = books[i];
        const auto r = Uncross_book::of_bids_and_asks(b.allow_negative_prices, b.bids, b.asks,
                                                      b.bid_sizes, b.ask_sizes);
        plain_uncrossed peer = plain_uncross(b);
        // Covers an error from the engine that the baseline lacks or words differently. The
        // opposite case, an error from the baseline alone, shows up as differing kinds in the
        // comparison below.
        if (r.is_error() && (peer.message == nullptr ||
                             plinth::Error::to_string_hum(r.error_value()) != peer.message)) {
            disagree("uncrossing errors", i);
        }
        peer.message = nullptr;
        if (!(as_plain(r) == peer)) {
            disagree("uncrossed books", i);
        }
        ++kinds[peer.kind];
    }
    // A kind that never came up would leave its path unchecked, so the run stops. Changing the
    // probabilities in random_book or the number of books can trigger this.
    if (std::find(std::begin(kinds), std::end(kinds), 0) != std::end(kinds)) {
        std::fprintf(stderr, "consolidation_bench: some outcome of uncrossing never occurs\n");
        std::abort();
    }
}

// Both sides carry state from tick to tick, so they start fresh and get the stream in the same
// order; a difference may stem from an earlier tick than the one reported.
void check_consolidation_agrees() {
    const stream& s = ticks();
    C::t engine = make_engine();
    baseline peer;
    for (size_t i = 0; i < s.ticks.size(); ++i) {
        const auto r = C::handle_tick(engine, s.ticks[i]);
        const best b = peer.on_tick(s.plain[i]);
        // The result must hold exactly two ticks; the second is the consolidated one compared
        // below.
        if (r.is_error() || r.ok_value().size() != 2) {
            disagree("consolidated tick counts", i);
        }
        const Tick::t& c = r.ok_value()[1];
        // Prices are compared exactly, without a tolerance, and a side missing on both counts as
        // equal.
        if (c.bid != b.bid.price || c.ask != b.ask.price || c.bsize != b.bid.size ||
            c.asize != b.ask.size) {
            disagree("best bids and asks", i);
        }
    }
}

// ---- the runs ----

void BM_consolidate_ours(benchmark::State& state) {
    const stream& s = ticks();
    std::optional<C::t> engine;
    for (auto _ : state) {
        state.PauseTiming();
        // Frees the old engine before the next one is built, with the clock stopped for both. A
        // fresh engine is needed because the old one holds the state of the previous pass.
        engine.reset();
        engine.emplace(make_engine());
        state.ResumeTiming();
        for (const Tick::t& t : s.ticks) {
            auto r = C::handle_tick(*engine, t);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.ticks.size()));
}

void BM_consolidate_peer(benchmark::State& state) {
    const stream& s = ticks();
    // Built once, outside the loop; a reset between passes is enough, as only the symbol states
    // change.
    baseline peer;
    for (auto _ : state) {
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
        for (const plain_tick& t : s.plain) {
            best b = peer.on_tick(t);
            benchmark::DoNotOptimize(b);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.plain.size()));
}

const std::vector<book_arrays>& books() {
    static const std::vector<book_arrays> out = [] {
        Random::t rng = Random::make({2027});
        std::vector<book_arrays> v;
        v.reserve(book_count);
        for (size_t i = 0; i < book_count; ++i) {
            // Mids are whole numbers from 20 to 1019, so the lowest possible bid is 19.91 and no
            // level is dropped for its price.
            v.push_back(random_book(rng, 20.0 + static_cast<double>(Random::int_(rng, 1000))));
        }
        return v;
    }();
    return out;
}

void BM_uncross_ours(benchmark::State& state) {
    const std::vector<book_arrays>& bs = books();
    for (auto _ : state) {
        for (const book_arrays& b : bs) {
            // Books that end in an error are timed along with the good ones, here and in the
            // peer's run.
            auto r = Uncross_book::of_bids_and_asks(b.allow_negative_prices, b.bids, b.asks,
                                                    b.bid_sizes, b.ask_sizes);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bs.size()));
}

void BM_uncross_peer(benchmark::State& state) {
    const std::vector<book_arrays>& bs = books();
    for (auto _ : state) {
        for (const book_arrays& b : bs) {
            plain_uncrossed r = plain_uncross(b);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bs.size()));
}

// main refers to these benchmarks by name, so renaming a function means changing its text there
// too.
BENCHMARK(BM_consolidate_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_consolidate_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_uncross_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_uncross_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    // The checks run before any timing and abort on a difference, so ratios are reported only for
    // sides that agree. Uncrossing is checked first, since consolidation builds on it.
    check_books_agree(books());
    check_books_agree(ticks().books);
    check_consolidation_agrees();
    return bench::run_with_ratios(argc, argv,
                                  {{"consolidate", "BM_consolidate_ours", "BM_consolidate_peer"},
                                   {"uncross_book", "BM_uncross_ours", "BM_uncross_peer"}});
}
