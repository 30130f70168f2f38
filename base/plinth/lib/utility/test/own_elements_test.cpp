// Containers and buffers handed their own elements or views of their own bytes, at the moment
// they grow and at an ordinary moment, and changed from inside their walks. Each row runs a
// scenario and renders what it saw; the sanitizer build checks that no freed or overlapping
// memory was touched on the way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/bigbuffer.hpp"
#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/plinth/lib/lists/heap.hpp"
#include "base/plinth/lib/utility/bounded_int_table.hpp"
#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/write_ml.hpp"

namespace plinth {
namespace {

// ---- Dequeue: elements of 40 equal letters, so that each lives in storage of its own ----

using Ring = Dequeue::t<std::string>;

std::string element(char c) {
    return std::string(40, c);
}
// Pushes at the back, so the first letter of the string is the front of the ring.
Ring ring(const std::string& letters) {
    Ring q = Dequeue::create<std::string>("");
    for (char c : letters) {
        Dequeue::push_back(q, element(c));
    }
    return q;
}
// The letter of an element; "?" for one that is not whole.
char letter(const std::string& v) {
    // Compares with a freshly built element, so a string that is cut short or partly overwritten
    // shows up as "?" in the row's result. The empty test comes first because v[0] of an empty
    // string is no letter.
    return !v.empty() && v == element(v[0]) ? v[0] : '?';
}
// The letter of each element, front to back.
std::string letters(const Ring& q) {
    std::string out;
    Dequeue::iter([&out](const std::string& v) { out += letter(v); }, q);
    return out;
}
enum end { Front, Back };
// The ring of `letters` after it was handed its own element: its front to push at the back,
// or its back to push at the front.
std::string push_own(const std::string& letters_in, end at) {
    Ring q = ring(letters_in);
    // The end named is the one pushed at, so Back reads the front. The getter's result goes
    // straight into the push, with no named copy between that would hide a reference into the
    // ring.
    if (at == Back) {
        Dequeue::push_back(q, Dequeue::get_front_exn(q));
    } else {
        Dequeue::push_front(q, Dequeue::get_back_exn(q));
    }
    return letters(q);
}
// Pushes "z" elements at one end until the ring of 8 that `q` fills is replaced by one of 16.
void push_until_it_grows(Ring& q, end at) {
    // On a full ring of 8 the first push already forces the replacement, and the other seven fill
    // the 16 slots. The count therefore suits callers that start with exactly eight elements.
    for (int i = 0; i < 8; ++i) {
        at == Back ? Dequeue::push_back(q, element('z')) : Dequeue::push_front(q, element('z'));
    }
}

// ---- byte buffers ----

std::string_view view(const Bigstring::t& b, int64_t n) {
    // Makes no copy: the view is valid only as long as the storage of b stays in place, which is
    // what the rows below put to the test.
    return {reinterpret_cast<const char*>(b.data()), static_cast<size_t>(n)};
}
std::string_view contents_view(const Bigbuffer::t& b) {
    return view(Bigbuffer::volatile_contents(b), Bigbuffer::length(b));
}
// "ABCDEFGHIJ", filling storage that has replaced the first one: the next append grows it.
Bigbuffer::t full_after_growth() {
    // Starts from a request for one byte, so the four letters already outgrow it and the six after
    // them do so again.
    Bigbuffer::t b = Bigbuffer::create(1);
    Bigbuffer::add_string(b, "ABCD");
    Bigbuffer::add_string(b, "EFGHIJ");
    return b;
}

// ---- heaps ----

int by_text(const std::string& a, const std::string& b) {
    // Gives the sign of the text order, which puts the smallest string at the top of both kinds of
    // heap.
    return a.compare(b);
}
Heap::t<std::string> heap_of(const std::vector<std::string>& values) {
    auto h = Heap::create<std::string>(by_text);
    for (const std::string& v : values) {
        Heap::push(h, v);
    }
    return h;
}
// Empties the heap although it takes a const reference, because pop accepts one and still removes.
// Callers inside predicates use it for that effect. The values come out in ascending order with
// single spaces between them, and an empty heap gives "".
std::string drained(const Heap::t<std::string>& h) {
    std::string out;
    while (auto v = Heap::pop(h)) {
        out += (out.empty() ? "" : " ") + *v;
    }
    return out;
}
// No row stores the text "none", so it can stand for a pop that returned nothing.
std::string popped(const std::optional<std::string>& v) {
    return v.value_or("none");
}

using HH = Hash_heap::Make<test::Int_key>;
// Keys count up from 1 in the order given, not in heap order: for {"b", "a", "c"} the top "a" has
// key 2.
HH::t<std::string> hash_heap_of(const std::vector<std::string>& values) {
    HH::t<std::string> h = HH::create<std::string>(by_text);
    int64_t k = 0;
    for (const std::string& v : values) {
        HH::push(h, ++k, v);
    }
    return h;
}
// Like the overload for plain heaps, this leaves the heap empty, so a row must read anything else
// it needs from the heap first.
std::string drained(HH::t<std::string>& h) {
    std::string out;
    while (auto v = HH::pop(h)) {
        out += (out.empty() ? "" : " ") + *v;
    }
    return out;
}

// ---- queues and tables ----

namespace Q = Plinth_queue;
Q::t<std::string> queue_of(const std::string& letters) {
    Q::t<std::string> q;
    for (char c : letters) {
        Q::enqueue(q, element(c));
    }
    return q;
}
std::string letters(const Q::t<std::string>& q) {
    std::string out;
    for (const std::string& v : Q::to_list(q)) {
        out += letter(v);
    }
    return out;
}

namespace B = Bounded_int_table;
using Table = B::t<int64_t, std::string>;
// The key is its own index and the bound is 10, so keys have to lie from 0 to 9 and differ from
// each other. Each value follows from its key: 1 holds "b", 2 holds "c", 3 holds "d".
Table table_of(const std::vector<int64_t>& keys) {
    Table t = B::create<int64_t, std::string>(10, [](const int64_t& k) { return k; });
    for (int64_t k : keys) {
        B::add_exn(t, k, element(static_cast<char>('a' + k)));
    }
    return t;
}
// Joins the keys without a separator, which stays readable because keys below 10 have one digit.
// The order is the one the table reports, not a sorted one.
std::string keys(const Table& t) {
    std::string out;
    for (int64_t k : B::keys(t)) {
        out += std::to_string(k);
    }
    return out;
}

// One scenario: run builds its containers, performs the operation and returns text to compare with
// expected. Where there are several parts, "|" separates them, mostly what the function saw or got
// first and what the container holds afterwards last.
struct row {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
};

// Built once, on the first call. The run lambdas capture nothing, so each row makes its own
// containers and no row depends on another.
const std::vector<row>& rows() {
    static const std::vector<row> all = {
        // A push takes its element before the ring grows (8 elements fill it).
        {"Dequeue.push_back of its front, growing", [] { return push_own("abcdefgh", Back); },
         "abcdefgha"},
        {"Dequeue.push_back of its front", [] { return push_own("abc", Back); }, "abca"},
        {"Dequeue.push_front of its back, growing", [] { return push_own("abcdefgh", Front); },
         "habcdefgh"},
        {"Dequeue.push_front of its back", [] { return push_own("abc", Front); }, "cabc"},
        // Walks whose function pushes until the ring is replaced, or takes its element (and
        // the ring shrinks), then reads its argument.
        {"Dequeue.iter, pushing until the ring grows",
         [] {
             Ring q = ring("abcdefgh");
             std::string seen;
             Dequeue::iter(
                 [&](const std::string& v) {
                     // True only for the first element, so the ring is replaced once, while v
                     // refers to "a".
                     if (seen.empty()) {
                         push_until_it_grows(q, Back);
                     }
                     // Reads the argument after the pushes, so v must have outlived the storage it
                     // came from. The result also shows that the walk covers the eight starting
                     // elements and not the eight "z" added behind them.
                     seen += letter(v);
                 },
                 q);
             return seen + "|" + letters(q);
         },
         "abcdefgh|abcdefghzzzzzzzz"},
        {"Dequeue.iteri, taking its element as the ring shrinks",
         [] {
             Ring q = ring("abcdefghi");
             // Nine elements have made the ring grow to 16 slots; dropping five leaves f, g, h and
             // i, few enough for the takes below to shrink it.
             Dequeue::drop_front_exn(q, 5);  // 4 elements in 16 slots
             std::string seen;
             Dequeue::iteri(
                 [&](int64_t i, const std::string& v) {
                     // Taking the front moves the front index up by one, so the next position
                     // matches again. All four elements are taken that way, and the ring ends
                     // empty while the walk still sees "fghi".
                     if (i == Dequeue::front_index(q)) {
                         Dequeue::take_front_exn(q);
                     }
                     seen += letter(v);
                 },
                 q);
             return seen + "|" + letters(q);
         },
         "fghi|"},
        {"Dequeue.foldi, pushing at the front until the ring grows",
         [] {
             Ring q = ring("abcdefgh");
             std::string seen = Dequeue::foldi(
                 [&](std::string acc, int64_t, const std::string& v) {
                     // The accumulator is empty only in the first step, so the eight pushes happen
                     // once. They land in front of the element being visited, and the fold must
                     // still go on with "b", not with a "z" that has moved into its place.
                     if (acc.empty()) {
                         push_until_it_grows(q, Front);
                     }
                     return acc + letter(v);
                 },
                 std::string(), q);
             return seen + "|" + letters(q);
         },
         "abcdefgh|zzzzzzzzabcdefgh"},
        // A byte buffer given a view of its own contents: growth replaces the storage.
        {"Bigbuffer.add_string of its own contents, growing",
         [] {
             Bigbuffer::t b = full_after_growth();
             // The ten bytes viewed lie in the storage that this append replaces, so they have to
             // be copied before that storage is released.
             Bigbuffer::add_string(b, contents_view(b));
             return Bigbuffer::contents(b);
         },
         "ABCDEFGHIJABCDEFGHIJ"},
        {"Bigbuffer.add_substring of its own contents",
         [] {
             // Room for 64 bytes means that nothing grows here: bytes 1 to 3, "ell", are copied
             // behind the five already present, within the same storage.
             Bigbuffer::t b = Bigbuffer::create(64);
             Bigbuffer::add_string(b, "hello");
             Bigbuffer::add_substring(b, contents_view(b), 1, 3);
             return Bigbuffer::contents(b);
         },
         "helloell"},
        {"Bigbuffer formatter fed its own contents, growing",
         [] {
             Bigbuffer::t b = full_after_growth();
             const std::string_view own = contents_view(b);
             // Position 2 and length 8 select "CDEFGHIJ". The view is taken before the formatter
             // exists, so it points at the old storage when the output makes the buffer grow.
             Bigbuffer::Format::formatter_of_buffer(b).output(own, 2, 8);
             return Bigbuffer::contents(b);
         },
         "ABCDEFGHIJCDEFGHIJ"},
        {"Bigbuffer.add_buffer of itself, growing",
         [] {
             Bigbuffer::t b = full_after_growth();
             // Source and destination are one object, so the length to copy must be the ten bytes
             // from before the call; a length read again after the append would be too large.
             Bigbuffer::add_buffer(b, b);
             return Bigbuffer::contents(b);
         },
         "ABCDEFGHIJABCDEFGHIJ"},
        {"Bigbuffer.add_substitute of a template in its own storage, growing",
         [] {
             Bigbuffer::t b = Bigbuffer::create(1);
             Bigbuffer::add_string(b, "x$a y");
             // The template "x$a y" is read from the buffer it is written to. "$a" becomes "a" and
             // 20 dashes, which outgrows the storage, and the tail " y" still has to be read from
             // the template after that.
             Bigbuffer::add_substitute(
                 b, [](const std::string& id) { return id + std::string(20, '-'); },
                 contents_view(b));
             return Bigbuffer::contents(b);
         },
         "x$a yxa"
         "--------------------"
         " y"},
        // Copies whose source views the destination's own bytes.
        {"Bigstring.blit_string_bigstring of a view of the destination",
         [] {
             Bigstring::t b = Bigstring::of_string("abcdef");
             // Source bytes 0 to 3 and target bytes 2 to 5 overlap. The result must be "ab"
             // followed by "abcd"; a plain forward copy, byte by byte, would read its own output
             // and give "ababab".
             Bigstring::blit_string_bigstring(view(b, 4), b, {.dst_pos = 2});
             return Bigstring::to_string(b);
         },
         "ababcd"},
        {"Bigstring.blit_bigstring_string from a buffer over the string's bytes",
         [] {
             std::string s = "abcdef";
             // The buffer borrows the bytes of s, so its release function does nothing and the
             // string stays the owner. Because s is declared first, it is destroyed after the
             // buffer over it.
             const Bigstring::t over = Bigstring::t::adopt(
                 reinterpret_cast<unsigned char*>(s.data()), 6, [](unsigned char*, int64_t) {},
                 false);
             Bigstring::blit_bigstring_string(over, s, {.src_len = 4, .dst_pos = 2});
             return s;
         },
         "ababcd"},
        {"wirepack blit_string_buf of a view of the destination",
         [] {
             Bigstring::t b = Bigstring::of_string("abcdef");
             // Copies four bytes from 0 to 2 inside one buffer, the same overlap as in the two
             // rows above, through a different function.
             wirepack::Common::blit_string_buf(view(b, 6), b, 4, {.src_pos = 0, .dst_pos = 2});
             return Bigstring::to_string(b);
         },
         "ababcd"},
        {"wirepack writes a view of its own buffer into it",
         [] {
             Bigstring::t b = Bigstring::of_string("abcdefgh");
             // The shared part "abcde" is written one byte further on, behind its length. The
             // length byte 5 lands on the first source byte, so the letters must be moved before
             // it is written. The end is 6, and the "gh" beyond it stays untouched.
             const int64_t end = wirepack::Write_ml::bin_write_bigstring(b, 0, b.share(0, 5));
             return std::to_string(end) + " " + std::to_string(b.get(0)) + " " +
                    Bigstring::to_string(b, {.pos = 1});
         },
         "6 5 abcdegh"},
        // Heaps whose predicate changes the heap it judges.
        {"Heap.cond_pop whose predicate pops the top it was handed",
         [] {
             auto h = heap_of({"b", "a", "c"});
             std::string judged;
             auto r = Heap::cond_pop(h, [&](const std::string& v) {
                 // Removes the very element under judgement, and v is read afterwards, so the
                 // value must still be alive. Although the predicate accepts, "b" has to stay:
                 // what was judged is gone, and the new top was not judged.
                 Heap::pop(h);
                 judged = v;
                 return true;
             });
             return judged + "|" + popped(r) + "|" + drained(h);
         },
         "a|none|b c"},
        {"Heap.cond_pop whose predicate empties the heap and accepts",
         [] {
             auto h = heap_of({"b", "a"});
             auto r = Heap::cond_pop(h, [&](const std::string&) {
                 // When the predicate returns true there is no top left to remove, and cond_pop
                 // must answer with nothing instead of popping from an empty heap.
                 drained(h);
                 return true;
             });
             return popped(r) + "|" + drained(h);
         },
         "none|"},
        {"Heap.cond_pop whose predicate accepts",
         [] {
             auto h = heap_of({"b", "a", "c"});
             // The ordinary case for comparison: the heap is left alone by the predicate, so the
             // accepted top is both removed and returned.
             auto r = Heap::cond_pop(h, [](const std::string& v) { return v == "a"; });
             return popped(r) + "|" + drained(h);
         },
         "a|b c"},
        {"Heap.iter whose function pops the top",
         [] {
             auto h = heap_of({"a", "b", "c"});
             std::string seen;
             Heap::iter(h, [&](const std::string& v) {
                 // The first call gets "a" and pops it; the second gets "c" but pops "b", the top
                 // by then. So "b" is not visited and "c" remains. The argument is read after the
                 // pop in both calls.
                 Heap::pop(h);
                 seen += v;
             });
             return seen + "|" + drained(h);
         },
         "ac|c"},
        {"Hash_heap.cond_pop_with_key whose function removes its key",
         [] {
             auto h = hash_heap_of({"b", "a", "c"});
             std::string judged;
             auto r = HH::cond_pop_with_key(h, [&](int64_t k, const std::string& v) {
                 // The key handed over is 2, that of "a". Removing it here leaves keys 1 and 3,
                 // and accepting afterwards must not pop "b" in its place.
                 HH::remove(h, k);
                 judged = v;
                 return true;
             });
             return judged + "|" + (r ? r->second : "none") + "|" + drained(h);
         },
         "a|none|b c"},
        {"Hash_heap.cond_pop whose function empties it and accepts",
         [] {
             auto h = hash_heap_of({"b", "a"});
             auto r = HH::cond_pop(h, [&](const std::string&) {
                 // Empties the heap by popping until nothing is left, so the accepted element is
                 // no longer there to be returned and the length ends at 0.
                 drained(h);
                 return true;
             });
             return popped(r) + "|" + std::to_string(HH::length(h));
         },
         "none|0"},
        // Queue walks whose function takes the cells away through another queue.
        {"Queue.iter whose function transfers the queue and clears the destination",
         [] {
             auto q = queue_of("abc");
             std::string first;
             Q::iter(q, [&](const std::string& v) {
                 if (first.empty()) {
                     Q::t<std::string> other;
                     // Moves the cells to the other queue, and the clear then drops them while the
                     // walk still stands on the first one. Reading v afterwards needs that cell to
                     // be kept alive by the walk.
                     Q::transfer(q, other);
                     Q::clear(other);
                     first += letter(v);
                 }
             });
             // Only the first letter is recorded, so this row leaves open whether the walk goes on
             // to the cells that were taken away.
             return first + "|" + letters(q);
         },
         "a|"},
        {"Queue.iter whose function moves the queue away",
         [] {
             auto q = queue_of("abc");
             std::string seen;
             Q::iter(q, [&](const std::string& v) {
                 if (seen.empty()) {
                     // The stolen queue is destroyed at the end of this block, before v is read
                     // below, and q itself must be empty and usable after the move.
                     Q::t<std::string> stolen = std::move(q);
                 }
                 seen += letter(v);
             });
             // Cut to one letter, because how far the walk gets after the move is not part of the
             // expectation.
             return seen.substr(0, 1) + "|" + letters(q);
         },
         "a|"},
        {"Queue.fold whose function dequeues its own element",
         [] {
             auto q = queue_of("abc");
             std::string seen =
                 Q::fold(q, std::string(), [&](std::string acc, const std::string& v) {
                     // The front of the queue is the element being visited at every step, so each
                     // call removes its own cell. The fold must still find the next one, and ends
                     // with "abc" and an empty queue.
                     Q::dequeue(q);
                     return acc + letter(v);
                 });
             return seen + "|" + letters(q);
         },
         "abc|"},
        // Bounded tables whose walk removes the key it was handed.
        {"Bounded_int_table.iter whose function removes its key",
         [] {
             Table t = table_of({1, 2, 3});
             std::string seen;
             B::iter(t, [&](const int64_t& k, const std::string& d) {
                 // Removes the entry before its value d is read. By the expected text the walk
                 // visits 1 and 2 and then ends, with 3 left in the table, so removal during a
                 // walk can leave an entry unvisited.
                 B::remove(t, k);
                 seen += std::to_string(k) + letter(d);
             });
             B::invariant(t);
             return seen + "|" + keys(t);
         },
         "1b2c|3"},
        {"Bounded_int_table.fold whose function removes its key",
         [] {
             Table t = table_of({1, 2, 3});
             std::string seen = B::fold(
                 t, std::string(), [&](const int64_t& k, const std::string& d, std::string acc) {
                     // Same removal as in the iter row, but the accumulator is carried through the
                     // calls, and the outcome must be the same.
                     B::remove(t, k);
                     return acc + std::to_string(k) + letter(d);
                 });
             B::invariant(t);
             return seen + "|" + keys(t);
         },
         "1b2c|3"},
        {"Bounded_int_table.iter_vals whose function removes every key",
         [] {
             Table t = table_of({1, 2});
             std::string seen;
             B::iter_vals(t, [&](const std::string& d) {
                 // The first call gets the value of key 1 and removes both keys, so the walk must
                 // notice that the second entry is gone and stop after "b".
                 B::remove(t, int64_t{1});
                 B::remove(t, int64_t{2});
                 seen += letter(d);
             });
             B::invariant(t);
             return seen + "|" + keys(t);
         },
         "b|"},
        {"Bounded_int_table.find_or_add whose function adds the key",
         [] {
             Table t = table_of({1});
             std::string got = B::find_or_add(t, int64_t{4}, [&] {
                 // Adds key 4 while find_or_add is still working out the value for it. The value
                 // returned, "y", wins over the "x" stored here: it is both the result and what
                 // the table holds, and key 4 is present once.
                 B::add_exn(t, int64_t{4}, element('x'));
                 return element('y');
             });
             B::invariant(t);
             return std::string(1, letter(got)) + "|" + letter(B::find_exn(t, int64_t{4})) + "|" +
                    keys(t);
         },
         "y|y|41"},
    };
    return all;
}

TEST(OwnElements, EachContainerTakesWhatItHolds) {
    for (const row& r : rows()) {
        SCOPED_TRACE(r.name);
        // The result is a std::string, so this compares text and not pointers. A mismatch does not
        // end the loop, and the trace names the row it belongs to.
        EXPECT_EQ(r.run(), r.expected);
    }
}

}  // namespace
}  // namespace plinth
