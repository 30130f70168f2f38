/*
 * Exercises a binary encoding of s-expressions and an unpacker that can stop and resume at any
 * byte. Each node starts with a tag byte, 0 for an atom or 1 for a list, and a four-byte
 * big-endian count of bytes or elements. When input runs out, the unpacker returns a stack of open
 * lists and the number of bytes it has used; the caller must pass that stack back and offer the
 * data again from just after those bytes. The tests cover single calls, packing and its bounds,
 * splits at every byte, and inputs long or deep enough to exhaust the native stack if handled
 * recursively.
 */
#include "domain/control/wire.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using wire_sx = parenlib::Sexp::t;
using tolvar::Wire::Unpack_stack::unpack_sexps;
using Bytes = std::vector<uint8_t>;

wire_sx wire_sexp(std::string_view text) {
    return parenlib::Sexp::of_string(text);
}

// Views the bytes as characters with an explicit size, so zero bytes, which nearly every header
// contains, do not end the text early.
plinth::Bigstring::t wire_buf(const Bytes& b) {
    return plinth::Bigstring::of_string(
        std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// "Ok <sexp> <n>", "Not_enough_data <stack> <n>" or "Invalid_data <error>".
std::string wire_show(const tolvar::Wire::unpack_result<wire_sx>& r) {
    using namespace plinth::Unpack_one;
    if (const auto* ok = std::get_if<Ok<wire_sx>>(&r)) {
        return "Ok " + parenlib::Sexp::to_string_mach(ok->value) + " " + std::to_string(ok->n);
    }
    if (const auto* more = std::get_if<Not_enough_data<tolvar::Wire::Unpack_stack::t>>(&r)) {
        return "Not_enough_data " +
               parenlib::Sexp::to_string_mach(
                   tolvar::Wire::Unpack_stack::sexp_of_t(more->partial)) +
               " " + std::to_string(more->n);
    }
    // Reached only when the result is neither of the two kinds tested above; std::get throws if it
    // is not Invalid_data either, so no case can slip through unseen.
    return "Invalid_data " + plinth::Error::to_string_hum(std::get<Invalid_data>(r).error);
}

std::string wire_unpack(const Bytes& b, const tolvar::Wire::unpack_options& o = {}) {
    return wire_show(tolvar::Wire::unpack_sexp(wire_buf(b), o));
}

// Tag 0, length 5 and five letters make 10 bytes. Many of the counts expected below are built from
// this size.
const Bytes wire_hello = {0x00, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'};

Bytes wire_cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(Wire, UnpackTable) {
    // list1 is a 5-byte list header plus the 10-byte hello, 15 bytes in all. list2 adds an 8-byte
    // abc, which makes 23.
    const Bytes list1 = wire_cat({{0x01, 0, 0, 0, 1}, wire_hello});
    const Bytes list2 = wire_cat({{0x01, 0, 0, 0, 2}, wire_hello, {0, 0, 0, 0, 3, 'a', 'b', 'c'}});
    struct row {
        Bytes input;
        std::string expected;
    };
    // The number in each result counts the bytes used. A node cut short uses none of its own, so a
    // lone partial atom gives 0, while a list header is used as soon as it is complete, giving 5.
    // A stack entry shows the elements still due, those finished, and the enclosing stack: 21
    // bytes of list2 give "1(hello)Done" and 15. A wrong tag is refused only once the five-byte
    // header is there, so {0x02, 0x00} still asks for more. Counts are unsigned: 0x80 in the top
    // byte means 2^31, not a negative length. Bytes after a complete expression are left alone.
    const std::vector<row> rows = {
        {wire_hello, "Ok hello 10"},
        {list1, "Ok (hello) 15"},
        {list2, "Ok (hello abc) 23"},
        {wire_cat({list1, {'J', 'U', 'N', 'K'}}), "Ok (hello) 15"},
        {{0x02, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}, "Invalid_data invalid sexp tag"},
        {{0x02, 0x00}, "Not_enough_data Done 0"},
        {{0x00, 0, 0, 0, 5, 'h', 'e'}, "Not_enough_data Done 0"},
        {{0x01, 0, 0, 0, 1, 0x00, 0, 0, 0, 5, 'h', 'e'},
         "Not_enough_data (Unpack_sexps 1()Done) 5"},
        {Bytes(list2.begin(), list2.begin() + 21),
         "Not_enough_data (Unpack_sexps 1(hello)Done) 15"},
        {{0x01, 0, 0, 0, 2, 0x00, 0, 0, 0, 5, 'h', 'e'},
         "Not_enough_data (Unpack_sexps 2()Done) 5"},
        {{}, "Not_enough_data Done 0"},
        {{0x01, 0, 0, 0}, "Not_enough_data Done 0"},
        {{0x01, 0, 0, 0, 2}, "Not_enough_data (Unpack_sexps 2()Done) 5"},
        {{0x01, 0, 0, 0, 0}, "Ok () 5"},
        {{0x00, 0, 0, 0, 0}, "Ok \"\" 5"},
        {{0x00, 0x80, 0, 0, 0, 'a', 'b'}, "Not_enough_data Done 0"},
        // Declared 2^32 - 1 bytes with ten behind it: nothing is reserved for the atom.
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "Not_enough_data Done 0"},
        // A huge declared count opens the list and reserves nothing for it.
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF}, "Not_enough_data (Unpack_sexps 4294967295()Done) 5"},
        {{0x01, 0, 0, 0, 2, 0x01, 0, 0, 0, 1, 0x00, 0, 0, 0, 1, 'a', 0x01, 0, 0, 0, 0},
         "Ok ((a)()) 21"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(wire_unpack(r.input), r.expected);
    }
}

TEST(Wire, PositionsAndResumption) {
    const Bytes padded = wire_cat({{9, 9, 9}, wire_hello, {9}});
    // The count is relative to the start position: 10 bytes used, not the end offset 13. Callers
    // have to add it to their own position.
    EXPECT_EQ(wire_unpack(padded, {.pos = 3}), "Ok hello 10");
    // A length that ends inside the node hides the rest of the buffer.
    EXPECT_EQ(wire_unpack(padded, {.pos = 3, .len = 9}), "Not_enough_data Done 0");
    // Built by hand to match the state after the first 15 bytes of list2: one element still due,
    // hello finished, nothing enclosing. The next 8 bytes then complete the list, and the count
    // covers only those 8.
    const tolvar::Wire::Unpack_stack::t saved =
        unpack_sexps(1, {parenlib::Sexp::atom("hello")}, tolvar::Wire::Unpack_stack::done);
    const Bytes rest = {0, 0, 0, 0, 3, 'a', 'b', 'c'};
    // A saved stack resumes any number of times.
    EXPECT_EQ(wire_unpack(rest, {.stack = saved}), "Ok (hello abc) 8");
    EXPECT_EQ(wire_unpack(rest, {.stack = saved}), "Ok (hello abc) 8");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(tolvar::Wire::Unpack_stack::sexp_of_t(saved)),
              "(Unpack_sexps 1(hello)Done)");
    struct bad_range {
        std::optional<int64_t> pos, len;
        std::string message;
    };
    // The buffer holds 10 bytes, so 11 starts past its end and 2 + 9 overruns it by one. A bad
    // range is a caller's mistake and throws, unlike short or malformed data, which comes back as
    // a result.
    const std::vector<bad_range> bad = {
        {-1, std::nullopt, "Negative position: -1 < 0"},
        {11, std::nullopt, "Start position after the end: 11 > 10"},
        {0, -1, "Negative length: -1"},
        {2, 9, "pos + len past end: 2 + 9 > 10"},
    };
    for (const bad_range& b : bad) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] {
                      tolvar::Wire::unpack_sexp(wire_buf(wire_hello), {.pos = b.pos, .len = b.len});
                  }),
                  b.message);
    }
}

// The list holds one atom, so converting each node as it is finished would count two calls. The
// converter must see only the completed outer expression.
TEST(Wire, ConversionAppliesOnceToTheWhole) {
    int calls = 0;
    auto r = tolvar::Wire::unpack_sexp_conv(
        [&](const wire_sx& s) {
            ++calls;
            return parenlib::Sexp::to_string_mach(s);
        },
        wire_buf(wire_cat({{0x01, 0, 0, 0, 1}, wire_hello})));
    ASSERT_TRUE(std::holds_alternative<plinth::Unpack_one::Ok<std::string>>(r));
    EXPECT_EQ(std::get<plinth::Unpack_one::Ok<std::string>>(r).value, "(hello)");
    EXPECT_EQ(calls, 1);
    // An exception from the converter passes through to the caller and is not turned into
    // Invalid_data.
    EXPECT_THROW(
        tolvar::Wire::unpack_sexp_conv(
            [](const wire_sx&) -> int { throw parenlib::Failure("conv"); }, wire_buf(wire_hello)),
        parenlib::Failure);
}

TEST(Wire, PackerGrowthAndSizes) {
    // The packer keeps its buffer between calls, so the returned count, not the buffer's length,
    // says how many bytes belong to the current expression.
    auto pack = plinth::Staged::unstage(tolvar::Wire::to_bigstring_reuse_buffer());
    auto [b1, n1] = pack(wire_sexp("hello"));
    EXPECT_EQ(b1.length(), 10);
    EXPECT_EQ(n1, 10);
    auto [b2, n2] = pack(wire_sexp("(hello)"));
    // 15 bytes do not fit in the first buffer of 10, and the new one has twice the old length, 20,
    // rather than the exact need.
    EXPECT_EQ(b2.length(), 20);
    EXPECT_EQ(n2, 15);
    auto [b3, n3] = pack(wire_sexp("()"));
    // Five bytes fit in the 20 already there, so the same buffer is returned. Packing again
    // overwrites it, so a caller must finish with one result before asking for the next.
    EXPECT_TRUE(b3.same_buffer(b2));
    EXPECT_EQ(n3, 5);
    // 5 for the outer header, 5 + 6 for (a) and 5 for the empty list make 21.
    EXPECT_EQ(tolvar::Wire::detail::num_packed_bytes(wire_sexp("((a) ())")), 21);
    const std::string packed = tolvar::Wire::to_string(wire_sexp("(hello)"));
    const Bytes expected = wire_cat({{0x01, 0, 0, 0, 1}, wire_hello});
    EXPECT_EQ(Bytes(packed.begin(), packed.end()), expected);
    EXPECT_EQ(tolvar::Wire::of_string(packed), wire_sexp("(hello)"));
}

// Runs through the lengths 0 to 40 so that a copy that treats short atoms specially is tested on
// both sides of its limits. The text changes with the length and the position, so shifted bytes
// show up. The atom z behind it reveals a copy that writes too far or leaves the next write at the
// wrong place.
TEST(Wire, AtomsOfEveryShortLengthPackByteForByte) {
    for (uint8_t n = 0; n <= 40; ++n) {
        Bytes text;
        for (uint8_t i = 0; i < n; ++i) {
            text.push_back(static_cast<uint8_t>(n * 7 + i));
        }
        const wire_sx x =
            parenlib::Sexp::list({parenlib::Sexp::atom(std::string(text.begin(), text.end())),
                                  parenlib::Sexp::atom("z")});
        const Bytes expected =
            wire_cat({{0x01, 0, 0, 0, 2, 0x00, 0, 0, 0, n}, text, {0x00, 0, 0, 0, 1, 'z'}});
        const std::string packed = tolvar::Wire::to_string(x);
        EXPECT_EQ(Bytes(packed.begin(), packed.end()), expected) << int{n};
        // Into a buffer that ends exactly where the encoding does.
        const int64_t size = static_cast<int64_t>(expected.size());
        // The encoding starts at offset 3 and fills the buffer to its last byte, so a copy that
        // writes in blocks wider than the atom has no spare room to spill into.
        plinth::Bigstring::t buf = plinth::Bigstring::create(3 + size);
        tolvar::Wire::detail::blit_to_bigstring(x, buf, 3, size);
        EXPECT_EQ(plinth::Bigstring::to_string(buf, {.pos = 3}), packed) << int{n};
    }
}

TEST(Wire, BlitChecks) {
    plinth::Bigstring::t small = plinth::Bigstring::create(12);
    // The declared length must equal the packed size. hello needs 10 bytes and 9 are offered, and
    // the error lists the expression, the position, the length given and the length needed.
    EXPECT_EQ(plinth::test::raised([&] {
                  tolvar::Wire::detail::blit_to_bigstring(wire_sexp("hello"), small, 0, 9);
              }),
              "(\"to_string bug\"(hello 0 9 10))");
    // (a b) packs to 5 + 6 + 6 = 17 bytes, so the declared length is right and only the check
    // against the 12-byte buffer can refuse it.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] {
                  tolvar::Wire::detail::blit_to_bigstring(wire_sexp("(a b)"), small, 0, 17);
              }),
              "index out of bounds");
    // 10 bytes would fit in the buffer from its start but not from offset 5, which would end at
    // 15.
    EXPECT_THROW(tolvar::Wire::detail::blit_to_bigstring(wire_sexp("hello"), small, 5, 10),
                 parenlib::Invalid_argument);
}

TEST(Wire, LengthFieldRefusesTwoToThe32) {
    // 2^32 - 1 is the largest value that four bytes can hold and passes unchanged. The next one
    // must be refused, since cutting it to four bytes would write a length of 0 and corrupt the
    // encoding.
    EXPECT_EQ(tolvar::Wire::detail::length_field(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(plinth::test::raised([] { tolvar::Wire::detail::length_field(uint64_t{1} << 32); }),
              "(\"Wire: length does not fit the 4-byte field\"4294967296)");
}

TEST(Wire, OfStringErrors) {
    const std::string junk = tolvar::Wire::to_string(wire_sexp("(hello)")) + "JUNK";
    struct row {
        std::string input;
        std::string expected;
    };
    // of_string expects exactly one whole expression, so leftover bytes and missing bytes are both
    // errors, unlike in unpack_sexp. The error quotes the input with decimal escapes, and for
    // leftovers it adds their number, 4 for JUNK. The literals carry explicit sizes because a
    // string built from a plain literal would stop at its first zero byte.
    const std::vector<row> rows = {
        {junk, "(\"of_string "
               "failed\"\"\\001\\000\\000\\000\\001\\000\\000\\000\\000\\005helloJUNK\"(\"extra "
               "data\"4))"},
        {std::string("\x00\x00\x00\x00\x05he", 7),
         "(\"of_string failed\"\"\\000\\000\\000\\000\\005he\"(Failure\"not enough data\"))"},
        {std::string("\x02\x00\x00\x00\x05hello", 10),
         "(\"of_string failed\"\"\\002\\000\\000\\000\\005hello\"(\"invalid data\"\"invalid sexp "
         "tag\"))"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::raised([&] { tolvar::Wire::of_string(r.input); }), r.expected);
    }
}

// A random expression of short atoms and lists, at most `depth` deep.
wire_sx wire_random_sexp(std::mt19937& rng, int depth) {
    std::uniform_int_distribution<int> pick(0, 3);
    // Depth 0 must give an atom, which bounds the recursion; above that, one draw in four ends
    // early with an atom, so the shapes are uneven.
    if (depth == 0 || pick(rng) == 0) {
        std::string text(std::uniform_int_distribution<int>(0, 6)(rng), 'x');
        for (char& c : text) {
            // The characters cover the whole byte range, including zero, quotes and parentheses,
            // because the encoding relies on lengths and must never look at the content.
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        return parenlib::Sexp::atom(text);
    }
    // Zero items are allowed, so empty lists turn up at any level. The elements start out
    // default-made, and each is then replaced.
    std::vector<wire_sx> items(std::uniform_int_distribution<int>(0, 4)(rng));
    for (wire_sx& x : items) {
        x = wire_random_sexp(rng, depth - 1);
    }
    return parenlib::Sexp::list(std::move(items));
}

TEST(Wire, SplitAtEveryByteResumesToTheWhole) {
    // The fixed seed makes repeated runs with the same library draw the same expressions, so a
    // failure can be reproduced.
    std::mt19937 rng(78);
    for (int round = 0; round < 40; ++round) {
        const wire_sx x = wire_random_sexp(rng, 5);
        const std::string packed = tolvar::Wire::to_string(x);
        ASSERT_EQ(static_cast<int64_t>(packed.size()), tolvar::Wire::detail::num_packed_bytes(x));
        // The range includes both ends: a cut at 0 offers nothing at first, and a cut at the full
        // size must succeed in one call.
        for (std::size_t cut = 0; cut <= packed.size(); ++cut) {
            const plinth::Bigstring::t whole = plinth::Bigstring::of_string(packed);
            auto first = tolvar::Wire::unpack_sexp(whole, {.len = static_cast<int64_t>(cut)});
            std::string got;
            if (auto* ok = std::get_if<plinth::Unpack_one::Ok<wire_sx>>(&first)) {
                // Success is allowed only at the full length: no shorter prefix may pass for a
                // complete expression.
                ASSERT_EQ(cut, packed.size());
                got = parenlib::Sexp::to_string_mach(ok->value);
            } else {
                auto& more =
                    std::get<plinth::Unpack_one::Not_enough_data<tolvar::Wire::Unpack_stack::t>>(
                        first);
                // Only the kept bytes are offered again, in a buffer of their own.
                const plinth::Bigstring::t rest =
                    plinth::Bigstring::of_string(std::string_view(packed).substr(more.n));
                auto second = tolvar::Wire::unpack_sexp(rest, {.stack = more.partial});
                auto* done = std::get_if<plinth::Unpack_one::Ok<wire_sx>>(&second);
                ASSERT_NE(done, nullptr);
                // The two counts must add up to the whole, so no byte is skipped or read twice
                // across the split.
                EXPECT_EQ(more.n + done->n, static_cast<int64_t>(packed.size()));
                got = parenlib::Sexp::to_string_mach(done->value);
            }
            EXPECT_EQ(got, parenlib::Sexp::to_string_mach(x)) << "cut " << cut;
        }
    }
}

// Offers `packed` to the unpacker `step` more bytes per call, each call given only the bytes
// kept from the one before; returns the expression and the elements carried between calls.
std::pair<wire_sx, int64_t> wire_trickle(const std::string& packed, std::size_t step) {
    const plinth::Bigstring::t whole = plinth::Bigstring::of_string(packed);
    // The counter keeps running across calls and tests, so only the difference from its starting
    // value belongs to this run.
    const int64_t carried_before = tolvar::Wire::detail::carried_elements();
    tolvar::Wire::Unpack_stack::t stack;
    int64_t kept = 0;
    // The loop has no bound of its own and stops only on success, so packed must hold one complete
    // encoding. Malformed data ends it through the exception from std::get.
    for (std::size_t arrived = step;; arrived += step) {
        // Offers whatever has arrived but is not yet used. With one-letter atoms of 6 bytes and a
        // step of 6, the first call gets 6 bytes and uses the 5-byte list header; the second
        // starts at 5 with 7 bytes, uses one atom and moves on to 11. Each later call then
        // finishes one more atom.
        const int64_t len = static_cast<int64_t>(std::min(arrived, packed.size())) - kept;
        auto r = tolvar::Wire::unpack_sexp(whole, {.stack = stack, .pos = kept, .len = len});
        if (auto* ok = std::get_if<plinth::Unpack_one::Ok<wire_sx>>(&r)) {
            EXPECT_EQ(kept + ok->n, static_cast<int64_t>(packed.size()));
            return {ok->value, tolvar::Wire::detail::carried_elements() - carried_before};
        }
        auto& more =
            std::get<plinth::Unpack_one::Not_enough_data<tolvar::Wire::Unpack_stack::t>>(r);
        stack = more.partial;
        // The count is relative to the position passed in, so it is added up rather than assigned.
        // The stack and this position must advance together, or elements would be lost or read
        // twice.
        kept += more.n;
    }
}

TEST(Wire, ResumingCarriesEachFinishedElementOnce) {
    constexpr int n = 3000;
    const wire_sx atoms = parenlib::Sexp::list(std::vector<wire_sx>(n, parenlib::Sexp::atom("a")));
    const wire_sx singletons = parenlib::Sexp::list(
        std::vector<wire_sx>(n, parenlib::Sexp::list({parenlib::Sexp::atom("a")})));
    struct row {
        wire_sx x;
        std::size_t step;
    };
    // One element per call, and cuts that fall inside the elements.
    const std::vector<row> rows = {{atoms, 6}, {atoms, 4}, {singletons, 11}, {singletons, 7}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.step);
        const auto [got, carried] = wire_trickle(tolvar::Wire::to_string(r.x), r.step);
        // The list of singletons has 2n elements counting the inner atoms, and two moves for each
        // give the limit of 4n, here 12,000. A cost that grows with the square would run into the
        // millions, so the check needs no timing.
        EXPECT_EQ(got, r.x);
        // Saved once by the call that finished it and taken back once when its list closes;
        // carrying the finished elements again on every call would cost about n^2.
        EXPECT_LE(carried, 4 * n);
    }
}

TEST(Wire, ALongListArrivingPieceByPieceIsFreedWithoutNativeRecursion) {
    // Every call leaves a run of its own behind; the stack holding them all is dropped at the
    // end.
    constexpr int n = 300'000;
    // The packed size is 1,800,005 bytes, so a step of 6 takes 300,001 calls. Releasing the saved
    // runs by one nested destructor call each could exhaust the native stack.
    const wire_sx x = parenlib::Sexp::list(std::vector<wire_sx>(n, parenlib::Sexp::atom("a")));
    EXPECT_EQ(wire_trickle(tolvar::Wire::to_string(x), 6).first, x);
}

TEST(Wire, DeepNestingWithoutNativeRecursion) {
    constexpr int depth = 1'000'000;
    std::string packed;
    packed.reserve(5 * depth + 6);
    // Each round adds the header of a list with one element, so the levels nest without any
    // closing bytes, and the six bytes of the atom z come last.
    for (int i = 0; i < depth; ++i) {
        packed += std::string("\x01\x00\x00\x00\x01", 5);
    }
    packed += std::string("\x00\x00\x00\x00\x01z", 6);
    // Cut inside the innermost atom: the stack holds every open level.
    const plinth::Bigstring::t buf = plinth::Bigstring::of_string(packed);
    auto part = tolvar::Wire::unpack_sexp(buf, {.len = static_cast<int64_t>(packed.size()) - 1});
    auto& more = std::get<plinth::Unpack_one::Not_enough_data<tolvar::Wire::Unpack_stack::t>>(part);
    // All the list headers are used, 5,000,000 bytes, and none of the atom, whose header must be
    // read again along with its missing letter.
    EXPECT_EQ(more.n, 5 * depth);
    // This time the same buffer is offered again with a start position, instead of a new buffer
    // that holds only the rest.
    auto whole = tolvar::Wire::unpack_sexp(buf, {.stack = more.partial, .pos = more.n});
    const wire_sx x = std::get<plinth::Unpack_one::Ok<wire_sx>>(whole).value;
    // Measuring, packing, printing and finally destroying the expression also pass through a
    // million levels, so each of them has to manage without a native call per level.
    EXPECT_EQ(tolvar::Wire::detail::num_packed_bytes(x), static_cast<int64_t>(packed.size()));
    EXPECT_EQ(tolvar::Wire::to_string(x), packed);
    const std::string printed = parenlib::Sexp::to_string_mach(x);
    // One opening and one closing parenthesis for each level, plus the letter z, give 2,000,001
    // characters. z sits at index depth, so five characters from depth - 2 show the two innermost
    // pairs around it.
    EXPECT_EQ(printed.size(), 2 * std::size_t{depth} + 1);
    EXPECT_EQ(printed.substr(depth - 2, 5), "((z))");
}

}  // namespace
