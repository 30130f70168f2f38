// Containers handed their own elements: an argument that lives in the container's storage when
// the operation grows, shrinks or relinks it, and callbacks that change the container (or drop
// the caller's handle to it) while a walk is on. Elements are long strings, so a read of freed
// storage reaches the heap and the sanitizers see it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/cache.hpp"
#include "base/plinth/extended/lib/containers/cbuffer.hpp"
#include "base/plinth/extended/lib/containers/crit_bit.hpp"
#include "base/plinth/extended/lib/containers/fold_map.hpp"
#include "base/plinth/extended/lib/containers/multi_map.hpp"
#include "base/sexp/core/sexp.hpp"

namespace {

namespace Cbuffer = plinth_extended::Cbuffer;
namespace Cache = plinth_extended::Cache;
namespace Crit_bit = plinth_extended::Crit_bit;
namespace Multi_map = plinth_extended::Multi_map;
namespace Doubly_linked = plinth::Doubly_linked;
using Sum = plinth_extended::Fold_map::Sum;
using Strings = Cbuffer::t<std::string>;

// An element standing for the letter `c`.
std::string elt(char c) {
    // Forty characters are more than common standard libraries store inside the string object
    // itself.
    return std::string(40, c);
}
// The letter an element stands for; "?" for anything else, such as freed bytes.
std::string letter(const std::string& s) {
    // The whole string is compared with forty copies of its first character, so a wrong length or
    // one altered byte gives "?". An empty string is compared with forty question marks and fails
    // too, without its first character being read.
    return s == elt(s.empty() ? '?' : s[0]) ? std::string(1, s[0]) : "?";
}
// `letters` added in order: the last one is at index 0.
Strings buffer_of(const std::string& letters) {
    // The capacity of 10 matters to the rows: ten letters fill the buffer exactly, so one more add
    // has to move the elements to larger storage, while five leave room.
    Strings b = Cbuffer::create(std::string(), 10);
    for (char c : letters) {
        Cbuffer::add(b, elt(c));
    }
    return b;
}
// The letters by index, then the capacity.
std::string show(const Strings& b) {
    // For "abcde" this gives "edcba 10": newest first, then the number of slots. An empty buffer
    // leaves a leading space before the capacity.
    std::string out;
    for (const std::string& s : Cbuffer::to_array(b)) {
        out += letter(s);
    }
    return out + " " + std::to_string(Cbuffer::phys_length(b));
}

// A cache of the keys a, b, c (c most recently used) bound to 1, 2, 3, and what it handed to
// `destruct`.
struct lru {
    // Declared before the cache, so it is constructed first and destroyed last; the destruct
    // function below writes to it.
    std::string destructed;
    // The function captures this, so an lru must stay where it was built: the cache in a copy
    // would still append to the original's string. With room for three entries, the three keys
    // added below fit without an eviction.
    Cache::Lru::t<std::string, int64_t> c = Cache::Lru::create<std::string, int64_t>(
        [this](const int64_t& v) { destructed += std::to_string(v); }, 3);
    lru() {
        for (char k : std::string("abc")) {
            Cache::Lru::add(c, elt(k), int64_t{k - 'a' + 1});
        }
    }
    // Keys most recently used first, each with its value, then what `destruct` saw.
    std::string show() const {
        std::string out;
        // Goes through the recency list and looks each key up in the table, so the text also shows
        // that the two structures agree. It relies on each listed key being present in the table.
        for (const std::string& k : Doubly_linked::to_list(c->strategy.list)) {
            out += letter(k) + std::to_string(*plinth::Plinth_hashtbl::find(c->store, k));
        }
        return out + " " + destructed;
    }
};

// Values are distances from 'a', so "dbeac" binds d to 3, b to 1 and so on. Callers pass the
// letters out of order, which makes the sorted output of the walks meaningful.
Crit_bit::t<int64_t> tree_of(const std::string& letters) {
    Crit_bit::t<int64_t> t;
    for (char c : letters) {
        t = Crit_bit::add(t, elt(c), int64_t{c - 'a'});
    }
    return t;
}

// One scenario: run builds its own containers and returns what they hold, often with what the
// callbacks saw, as text to compare with expected.
struct row {
    std::string name;
    std::function<std::string()> run;
    std::string expected;
};

// The elements, then what the callbacks saw.
const std::vector<row> rows = {
    {"Cbuffer add of its newest while full",
     [] {
         Strings b = buffer_of("abcdefghij");
         // The argument is the element at index 0, and adding an eleventh element replaces the
         // storage it lives in. The new element must still read as j, and the capacity goes from
         // 10 to 20.
         Cbuffer::add(b, Cbuffer::get(b, 0));
         return show(b);
     },
     "jjihgfedcba 20"},
    {"Cbuffer add of its oldest with room",
     [] {
         Strings b = buffer_of("abcde");
         // No growth here, since five of ten slots are taken. The a at index 4 is copied to the
         // front and also stays at the end.
         Cbuffer::add(b, Cbuffer::get(b, 4));
         return show(b);
     },
     "aedcba 10"},
    {"Cbuffer set from itself",
     [] {
         Strings b = buffer_of("abcdefghij");
         // Index 9 holds a, the oldest, which overwrites j at index 0; length and capacity stay as
         // they were.
         Cbuffer::set(b, 0, Cbuffer::get(b, 9));
         return show(b);
     },
     "aihgfedcba 10"},
    // The walk covers the indices there were; the added element shifts the rest.
    {"Cbuffer iter whose first call adds its element while full",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         Cbuffer::iter(b, [&](int64_t i, const std::string& x) {
             if (i == 0) {
                 // After this add the old j sits at index 1 and is seen a second time, while a has
                 // moved to index 10, past the ten indices walked. x is read again below, after
                 // the storage has been replaced.
                 Cbuffer::add(b, x);
             }
             seen += letter(x);
         });
         return show(b) + " " + seen;
     },
     "jjihgfedcba 20 jjihgfedcb"},
    {"Cbuffer iterr whose first call adds its element while full",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         Cbuffer::iterr(b, [&](int64_t i, const std::string& x) {
             if (i == 9) {
                 // The walk starts at index 9 with a. The add shifts everything up by one, so b
                 // lands on index 9, already passed, and is missed; index 8 now holds c, and index
                 // 0 ends the walk on the added a.
                 Cbuffer::add(b, x);
             }
             seen += letter(x);
         });
         return show(b) + " " + seen;
     },
     "ajihgfedcba 20 acdefghija"},
    {"Cbuffer iter whose first call empties the buffer",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         Cbuffer::iter(b, [&](int64_t, const std::string& x) {
             // The walk has to notice that the remaining indices are gone: j is the one element
             // seen. The storage shrinks from 10 to 5 slots during the call, and x must survive
             // that.
             Cbuffer::drop_from(b, 0);
             seen += letter(x);
         });
         return show(b) + " " + seen;
     },
     " 5 j"},
    {"Cbuffer iterr whose calls drop the element they get",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         Cbuffer::iterr(b, [&](int64_t, const std::string& x) {
             // Going from the oldest to the newest, the element handed over is also the last one,
             // so dropping it leaves the lower indices valid and all ten are seen. x is read after
             // its own slot was dropped and after any shrinking on the way down to capacity 2.
             Cbuffer::drop_last(b);
             seen += letter(x);
         });
         return show(b) + " " + seen;
     },
     " 2 abcdefghij"},
    {"Cbuffer drop_old whose free adds its element while full",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string freed;
         // Keys up to and including the cutoff 'b' are dropped, oldest first, so a and b go and
         // the count is 2. Each is put back at the front by free, out of reach of a scan that
         // stops at c. The growth to 20 shows that free ran while the element still took up a
         // slot.
         int64_t n = Cbuffer::drop_old(b, [](const std::string& x) { return x[0]; }, 'b',
                                       {.free = [&](const std::string& x) {
                                           Cbuffer::add(b, x);
                                           freed += letter(x);
                                       }});
         return show(b) + " " + freed + std::to_string(n);
     },
     "bajihgfedc 20 ab2"},
    {"Cbuffer drop_old with its own element as the cutoff",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string freed;
         // Index 7 holds c, so a, b and c are dropped. The cutoff refers into the buffer itself,
         // and the adds move the storage before later comparisons use it; the cutoff must go on
         // meaning c.
         int64_t n = Cbuffer::drop_old(b, [](const std::string& x) { return x; },
                                       Cbuffer::get(b, 7), {.free = [&](const std::string& x) {
                                           Cbuffer::add(b, x);
                                           freed += letter(x);
                                       }});
         return show(b) + " " + freed + std::to_string(n);
     },
     "cbajihgfed 20 abc3"},
    {"Cbuffer cb_compare of a buffer with itself whose function adds",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         bool same = Cbuffer::cb_compare(
             [&](const std::string& x, const std::string& y) {
                 if (seen.empty()) {
                     // Three pairs are compared, from index 0 on one side and index 1 on the
                     // other. The first is j with i; the add then shifts the elements, so indices
                     // 1 and 2 give j with i again and indices 2 and 3 give i with h.
                     Cbuffer::add(b, x);
                 }
                 seen += letter(x) + letter(y);
                 return true;
             },
             b, b, 0, 1, 3);
         return show(b) + " " + seen + (same ? " true" : " false");
     },
     "jjihgfedcba 20 jijiih true"},
    // The slots read after the growth are those of the new storage.
    {"Cbuffer sexp_of_t whose converter adds",
     [] {
         Strings b = buffer_of("abcdefghij");
         std::string seen;
         Cbuffer::sexp_of_t(
             [&](const std::string& x) {
                 if (seen.empty()) {
                     // The added z is not one of the buffer's own elements, but the growth still
                     // replaces the storage that x came from. The "?" at the end of the expected
                     // text stands for a converted string that is no letter, as the empty string
                     // given to create would be.
                     Cbuffer::add(b, elt('z'));
                 }
                 seen += letter(x);
                 return parenlib::Sexp::atom(x);
             },
             b);
         return show(b) + " " + seen;
     },
     "zjihgfedcba 20 jihgfedcba?"},
    {"Cache add under a key its own list holds",
     [] {
         lru l;
         // This key lives in the cache's recency list, whose entry the add may replace. Only the
         // value of c changes, from 3 to 9; the order stays, and the old value does not reach
         // destruct.
         const std::string& newest =
             Doubly_linked::Elt::value(*Doubly_linked::first_elt(l.c->strategy.list));
         Cache::Lru::add(l.c, newest, int64_t{9});
         return l.show();
     },
     "c9b2a1 "},
    {"Cache remove of a key its own list holds",
     [] {
         lru l;
         const std::string& oldest =
             Doubly_linked::Elt::value(*Doubly_linked::last_elt(l.c->strategy.list));
         // Removing a takes away the list entry that the argument refers to, and the key is still
         // needed to find the table entry. Its value 1 goes to destruct.
         Cache::Lru::remove(l.c, oldest);
         return l.show();
     },
     "c3b2 1"},
    {"Cache keep-one memo whose destruct calls it again",
     [] {
         // Declared before g and so destroyed after it, since the functions g holds write to both
         // strings.
         std::string ran, destructed;
         // Needs a name before it is assigned, because the destruct function calls it.
         std::function<std::string(const std::string&)> g;
         g = Cache::memoize<std::string>(
             [&](const std::string& x) {
                 ran += letter(x);
                 return x;
             },
             {.destruct =
                  [&](const std::string& v) {
                      destructed += letter(v);
                      // The calls are g(a), g(b), g(c). On g(b) the kept result a is given up
                      // before b is computed; destruct then calls g(z), so z runs ahead of b and
                      // the order is a, z, b, c. Reacting to a alone stops the recursion after one
                      // step.
                      if (v == elt('a')) {
                          g(elt('z'));
                      }
                  },
              .expire = Cache::Expire::Keep_one{}});
         for (char c : std::string("abc")) {
             g(elt(c));
         }
         return ran + " " + destructed;
     },
     "azbc ab"},
    {"Crit_bit iter that drops the caller's tree",
     [] {
         Crit_bit::t<int64_t> t = tree_of("dbeac");
         std::string seen;
         Crit_bit::iter(t, [&](const std::string& k, int64_t v) {
             // Takes away the caller's handle to the nodes being walked, so the walk has to hold
             // its own. k is read after this, and the remaining keys must still follow in order.
             t = Crit_bit::empty<int64_t>();
             seen += letter(k) + std::to_string(v);
         });
         return seen;
     },
     "a0b1c2d3e4"},
    {"Crit_bit fold that drops the caller's tree",
     [] {
         Crit_bit::t<int64_t> t = tree_of("dbeac");
         return Crit_bit::fold(t, std::string(),
                               [&](const std::string& k, int64_t, std::string acc) {
                                   // The key is appended after the tree was let go, so it must
                                   // stay readable until the callback returns.
                                   t = Crit_bit::empty<int64_t>();
                                   return acc + letter(k);
                               });
     },
     "abcde"},
    {"Crit_bit map that drops the caller's tree",
     [] {
         Crit_bit::t<int64_t> t = tree_of("dbeac");
         Crit_bit::t<int64_t> doubled = Crit_bit::map(t, [&](int64_t v) {
             // The result takes its keys from the source tree, so that tree is needed until the
             // whole map is built, not just for the first value.
             t = Crit_bit::empty<int64_t>();
             return 2 * v;
         });
         std::string seen;
         Crit_bit::iter(doubled, [&](const std::string& k, int64_t v) {
             seen += letter(k) + std::to_string(v);
         });
         return seen;
     },
     "a0b2c4d6e8"},
    {"Multi_map iter that drops the caller's map",
     [] {
         auto m = Multi_map::empty<std::string, std::string>();
         for (char c : std::string("abca")) {
             // The second a adds another binding instead of replacing the first. Values are
             // shifted letters: a goes with x, b with y and c with z, so the pair ax is expected
             // twice.
             m = Multi_map::add(m, elt(c), elt(static_cast<char>(c + 'x' - 'a')));
         }
         std::string seen;
         Multi_map::iter(m, [&](const std::string& k, const std::string& v) {
             m = Multi_map::empty<std::string, std::string>();
             seen += letter(k) + letter(v);
         });
         return seen;
     },
     "axaxbycz"},
    {"Multi_map map that drops the caller's map",
     [] {
         auto m = Multi_map::empty<std::string, std::string>();
         for (char c : std::string("abca")) {
             m = Multi_map::add(m, elt(c), elt(c));
         }
         std::string seen;
         // The mapped result is not kept; the values seen, both of a's included, show whether the
         // walk outlived the caller's map.
         Multi_map::map(m, [&](const std::string& v) {
             m = Multi_map::empty<std::string, std::string>();
             seen += letter(v);
             return v;
         });
         return seen;
     },
     "aabc"},
    {"Fold_map fold that drops the caller's map",
     [] {
         auto m = Sum::empty<std::string>();
         for (char c : std::string("abca")) {
             // The second a folds into the first, which gives a the total 2.
             m = Sum::add(m, elt(c), int64_t{1});
         }
         return Sum::fold(m, std::string(), [&](const std::string& k, int64_t v, std::string acc) {
             // Both the key and the rest of the map are still needed after this assignment.
             m = Sum::empty<std::string>();
             return acc + letter(k) + std::to_string(v);
         });
     },
     "a2b1c1"},
};

TEST(HandedOwnElements, EveryContainerKeepsWhatItWasHandedAlive) {
    for (const row& r : rows) {
        // Names the scenario in a failure message; as the check below does not abort the test, the
        // remaining rows still run.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.run(), r.expected);
    }
}

}  // namespace
