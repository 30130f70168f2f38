/*
 * Tests building escaping and unescaping functions from a map, and the searches and splits that
 * skip escaped bytes, mostly with `_` as the escape byte. The two functions built from one map are
 * checked as inverses, and a sweep over all 256 escape bytes also joins escaped fields with a
 * separator and takes them apart again. Errors come in two kinds: a bad map or a failed `_exn`
 * search raises `Info::Exn`, rendered by `info_text`, while a position out of bounds raises
 * `Invalid_argument`, read by `message_of`.
 */
#include "base/plinth/lib/text/string_escaping.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

using testing_matchers::IsError;
using testing_matchers::IsErrorWithText;

namespace E = String::Escaping;
using test::message_of;
using strings = std::vector<std::string>;
using pair = std::pair<std::string, std::string>;

// Gives `_` no pair of its own, so with `_` as escape byte it is escaped by doubling: "_" becomes
// "__".
const E::escapeworthy_map pc = {{'%', 'p'}, {'^', 'c'}};
// Gives `_` the pair ('_', '.'), which replaces doubling: "_" becomes "_.".
const E::escapeworthy_map own = {{'_', '.'}, {'%', 'p'}, {'^', 'c'}};

// The rendering of the `Info::Exn` that `f` raises.
template <typename F>
std::string info_text(F f) {
    // When `f` returns normally the result is a fixed text that matches no expected message, so
    // the caller's comparison fails readably. Exceptions of other types pass through to the test
    // framework.
    try {
        f();
    } catch (const Info::Exn& e) {
        return Info::to_string_hum(e.info());
    }
    return "no Info.Exn";
}

TEST(StringEscaping, EscapeAndUnescapeWithADoubledEscape) {
    const E::function esc = E::escape_gen_exn(pc, '_');
    const E::function unesc = E::unescape_gen_exn(pc, '_');
    const std::pair<std::string, std::string> rows[] = {
        {"", ""}, {"foo", "foo"}, {"_", "__"}, {"foo%bar", "foo_pbar"}, {"^foo%", "_cfoo_p"}};
    for (const auto& [plain, escaped] : rows) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(esc(plain), escaped);
        EXPECT_EQ(unesc(escaped), plain);
    }
}

TEST(StringEscaping, EscapeWithTheEscapeCharactersOwnPair) {
    const E::function esc = E::escape_gen_exn(own, '_');
    const E::function unesc = E::unescape_gen_exn(own, '_');
    // In "_." the first byte becomes "_." and the plain dot after it is copied, since '.' is a
    // target in the map and not a source; hence "_..".
    const std::pair<std::string, std::string> escapes[] = {
        {"_.", "_.."}, {"_", "_."}, {"foo%_bar", "foo_p_.bar"}, {"_foo%", "_.foo_p"}};
    for (const auto& [plain, escaped] : escapes) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(esc(plain), escaped);
    }
    // A separate table, because some inputs are not outputs of `esc`. A lone trailing escape byte
    // is dropped, so "a_" gives "a", and in "__" the second byte is no target of the map, so it
    // stands for itself.
    const std::pair<std::string, std::string> unescapes[] = {
        {"_", ""},           {"a_", "a"}, {"__", "_"},
        {"_..", "_."},       {"_.", "_"}, {"foo_p_.bar", "foo%_bar"},
        {"_.foo_p", "_foo%"}};
    for (const auto& [escaped, plain] : unescapes) {
        SCOPED_TRACE(escaped);
        EXPECT_EQ(unesc(escaped), plain);
    }
}

TEST(StringEscaping, UnescapeOfTheEmptyMap) {
    const E::function u = E::unescape('_');
    EXPECT_EQ(u("foo"), "foo");
    EXPECT_EQ(u("__"), "_");
    // With no pairs an escaped byte stands for itself, so "_%" gives "%".
    EXPECT_EQ(u("foo_%bar"), "foo%bar");
    EXPECT_EQ(u("_^foo_%"), "^foo%");
}

TEST(StringEscaping, EscapeOfAListDoublesTheEscapeCharacter) {
    EXPECT_EQ(E::escape({}, '_')("a_b%"), "a__b%");
    // Naming the escape byte and repeating '%' must both be accepted, although `escape_gen`
    // refuses a map that repeats a source byte. The '%' is still escaped once, as "_%".
    EXPECT_EQ(E::escape({'_', '%', '%'}, '_')("a_b%"), "a__b_%");
}

TEST(StringEscaping, RoundTripsOverEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += Char::unsafe_of_int(i);
    }
    for (int e = 0; e < 256; ++e) {
        SCOPED_TRACE(e);
        const char esc_char = Char::unsafe_of_int(e);
        // The offsets 1, 7 and 100 keep `a`, `b` and `z` different from one another and from the
        // escape byte, even after wrapping at 256, so the maps below stay one-to-one.
        const char a = Char::unsafe_of_int((e + 1) % 256);
        const char b = Char::unsafe_of_int((e + 7) % 256);
        const char z = Char::unsafe_of_int((e + 100) % 256);
        // The maps cover doubling alone, a byte that is both source and target, and a pair for the
        // escape byte itself. In the second map the escape byte followed by `a` must decode to
        // `z`, while an original `a` is written with `b`.
        for (const E::escapeworthy_map& map :
             {E::escapeworthy_map{}, E::escapeworthy_map{{a, b}, {z, a}},
              E::escapeworthy_map{{esc_char, b}, {a, z}}}) {
            const E::function esc = E::escape_gen_exn(map, esc_char);
            const E::function unesc = E::unescape_gen_exn(map, esc_char);
            // A failed ASSERT ends the test at once; with 256 escape bytes, three maps and 513
            // round trips for each, EXPECT could flood the output.
            ASSERT_EQ(unesc(esc(all)), all);
            for (int i = 0; i < 256; ++i) {
                const std::string one(1, Char::unsafe_of_int(i));
                ASSERT_EQ(unesc(esc(one)), one) << i;
                // Doubling the byte in front of `all` puts two equal bytes side by side; for the
                // escape byte this gives a run of escaped escapes that must be paired off
                // correctly.
                ASSERT_EQ(unesc(esc(one + one + all)), one + one + all) << i;
            }
        }
        const E::function esc = E::escape({a}, esc_char);
        // Awkward fields: every byte value, a bare separator, nothing at all, and an odd run of
        // escape bytes ending right before the end of the joined text.
        const strings fields = {all, std::string(1, a), "", std::string(3, esc_char)};
        std::string joined;
        for (size_t i = 0; i < fields.size(); ++i) {
            // The separator between fields is added unescaped, while separators inside a field are
            // escaped, so the split below can tell them apart.
            joined += (i == 0 ? "" : std::string(1, a)) + esc(fields[i]);
        }
        const strings pieces = E::split(joined, a, esc_char);
        // Must stop the test on a mismatch, since the loop below indexes `pieces` by the size of
        // `fields`.
        ASSERT_EQ(pieces.size(), fields.size());
        // The empty map is enough to undo `escape`, which writes each listed byte as itself.
        const E::function unesc = E::unescape(esc_char);
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(unesc(pieces[i]), fields[i]);
        }
    }
}

TEST(StringEscaping, MapsThatAreNotOneToOne) {
    const E::escapeworthy_map to_twice = {{'%', 'p'}, {'^', 'c'}, {'$', 'c'}};
    const E::escapeworthy_map from_twice = {{'%', 'p'}, {'^', 'c'}, {'%', 'd'}};
    // Clashes with the implied pair ('_', '_'): two sources would both be written as "__".
    const E::escapeworthy_map onto_escape = {{'%', '_'}};
    for (const auto* map : {&to_twice, &from_twice, &onto_escape}) {
        EXPECT_THAT(E::escape_gen(*map, '_'), IsError());
        EXPECT_THAT(E::unescape_gen(*map, '_'), IsError());
    }
    // The context names the pair where the clash shows, ($ c), because 'c' was already taken by
    // '^'. The map printed after it has the added (_ _) pair in front.
    EXPECT_THAT(E::escape_gen(to_twice, '_'),
                IsErrorWithText("escapeworthy_map not one-to-one: ($ c((_ _)(% p)(^ c)($ c)))"));
    EXPECT_EQ(info_text([&] { E::unescape_gen_exn(from_twice, '_'); }),
              "escapeworthy_map not one-to-one: (% d((_ _)(% p)(^ c)(% d)))");
}

TEST(StringEscaping, Statuses) {
    using status = char;  // e: Escaping, d: Escaped, l: Literal
    auto statuses = [](const std::string& s) {
        std::string r;
        for (int64_t i = 0; i < static_cast<int64_t>(s.size()); ++i) {
            // The three results add up as 0 or 1, so a sum of 1 proves that exactly one status
            // holds at this position.
            const int n = E::is_char_escaping(s, '_', i) + E::is_char_escaped(s, '_', i) +
                          E::is_char_literal(s, '_', i);
            EXPECT_EQ(n, 1) << s << " " << i;
            status c = E::is_char_escaping(s, '_', i)  ? 'e'
                       : E::is_char_escaped(s, '_', i) ? 'd'
                                                       : 'l';
            r += c;
        }
        return r;
    };
    // The first byte escapes the second; the third has two escape bytes before it, an even number,
    // so it starts a new escape.
    EXPECT_EQ(statuses("___"), "ede");
    EXPECT_EQ(statuses("a_b__c"), "l"
                                  "e"
                                  "d"
                                  "e"
                                  "d"
                                  "l");
    EXPECT_EQ(statuses("_x"), "ed");
    // Position 12 follows four escape bytes, an even run, so it is literal. In the next line
    // position 6 follows five and is escaped.
    EXPECT_TRUE(E::is_char_literal("sadflkas____sfff", '_', 12));
    EXPECT_TRUE(E::is_char_escaped("s_____s", '_', 6));
    EXPECT_TRUE(E::is_char_escaped("123__456", '_', 4));
    EXPECT_FALSE(E::is_char_literal("__123456", '_', 0));
    EXPECT_FALSE(E::is_char_literal("__123456", '_', 1));
    EXPECT_TRUE(E::is_char_literal("__123456", '_', 2));
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { E::is_char_literal("abc", '_', 3); }),
              "is_char_literal: out of bounds");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { E::is_char_escaped("abc", '_', -1); }),
              "is_char_escaped: out of bounds");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { E::is_char_escaping("", '_', 0); }),
              "is_char_escaping: out of bounds");
}

TEST(StringEscaping, Searches) {
    // Neither byte is literal: the first is escaping and the second escaped, so the escape byte
    // cannot be found.
    EXPECT_EQ(E::index_from("__", '_', 0, '_'), std::nullopt);
    EXPECT_EQ(E::index_from("_..", '_', 0, '.'), 2);
    // The 7 at position 2 lies before the start and the one at 8 is escaped, which leaves 9.
    EXPECT_EQ(E::index_from("1273456_7789", '_', 3, '7'), 9);
    EXPECT_EQ(E::index_from("1273_7456_7789", '_', 3, '7'), 11);
    EXPECT_EQ(E::index_from("1273_7456_7789", '_', 3, 'z'), std::nullopt);
    EXPECT_EQ(E::rindex_from("__", '_', 0, '_'), std::nullopt);
    // Searching back from 9 misses the 3 at position 10, skips the escaped one at 7 and ends at 2.
    EXPECT_EQ(E::rindex_from("123456_37839", '_', 9, '3'), 2);
    EXPECT_EQ(E::rindex_from("123_2321", '_', 6, '2'), 6);
    EXPECT_EQ(E::rindex_from("123_2321", '_', 5, '2'), 1);
    EXPECT_EQ(E::index("a_bb", '_', 'b'), 3);
    EXPECT_EQ(E::rindex("b_b", '_', 'b'), 0);
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { E::index_from("ab", '_', 2, 'a'); }),
              "index_from: out of bounds");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { E::rindex_from("ab", '_', -1, 'a'); }),
              "rindex_from: out of bounds");
    EXPECT_EQ(info_text([] { E::index_from_exn("a_b", '_', 0, 'b'); }),
              "index_from_exn: not found: (a_b(escape_char _)(pos 0)b)");
    // The whole-string form reports through `rindex_from_exn`, with the last position, 2, as its
    // starting point.
    EXPECT_EQ(info_text([] { E::rindex_exn("a_b", '_', 'b'); }),
              "rindex_from_exn: not found: (a_b(escape_char _)(pos 2)b)");
}

TEST(StringEscaping, EmptyStringFailsTheWholeStringSearchesBoundsCheck) {
    // `split` is the exception on empty input: it yields one empty piece and does not raise.
    EXPECT_EQ(E::split("", ',', '_'), strings{""});
    struct row {
        const char* name;
        std::function<void()> f;
        std::string expected;
    };
    // The messages name `index_from` or `rindex_from`, not the function called, because the bounds
    // check of those searches is what fails.
    const std::vector<row> rows = {
        {"index", [] { E::index("", '_', ','); }, "index_from: out of bounds"},
        {"index_exn", [] { E::index_exn("", '_', ','); }, "index_from: out of bounds"},
        {"lsplit2", [] { E::lsplit2("", ',', '_'); }, "index_from: out of bounds"},
        {"lsplit2_exn", [] { E::lsplit2_exn("", ',', '_'); }, "index_from: out of bounds"},
        {"rindex", [] { E::rindex("", '_', ','); }, "rindex_from: out of bounds"},
        {"rindex_exn", [] { E::rindex_exn("", '_', ','); }, "rindex_from: out of bounds"},
        {"rsplit2", [] { E::rsplit2("", ',', '_'); }, "rindex_from: out of bounds"},
        {"rsplit2_exn", [] { E::rsplit2_exn("", ',', '_'); }, "rindex_from: out of bounds"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(r.f), r.expected) << r.name;
    }
}

TEST(StringEscaping, Split) {
    struct row {
        std::string input;
        strings expected;
    };
    // In "foo__,bar,baz" the two escape bytes pair off, so the comma after them separates. In
    // "foo,bar_,baz_,," the last comma is literal and leaves an empty final piece.
    const row rows[] = {
        {"foo,bar,baz", {"foo", "bar", "baz"}},     {"foo_,bar,baz", {"foo_,bar", "baz"}},
        {"foo_,bar_,baz", {"foo_,bar_,baz"}},       {"foo__,bar,baz", {"foo__", "bar", "baz"}},
        {"foo,bar,baz_,", {"foo", "bar", "baz_,"}}, {"foo,bar_,baz_,,", {"foo", "bar_,baz_,", ""}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(E::split(r.input, ',', '_'), r.expected);
    }
    const row chars[] = {
        {"foo,bar:baz", {"foo", "bar", "baz"}},         {"foo_,bar,baz", {"foo_,bar", "baz"}},
        {"foo_:bar_,baz", {"foo_:bar_,baz"}},           {"foo,bar,baz_,", {"foo", "bar", "baz_,"}},
        {"foo:bar_,baz_,,", {"foo", "bar_,baz_,", ""}},
    };
    for (const row& r : chars) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(E::split_on_chars(r.input, {',', ':'}, '_'), r.expected);
    }
}

TEST(StringEscaping, Split2) {
    // The commas at 4 and 13 are escaped and the one at 8 is the sole literal comma, so splitting
    // from the left and from the right must agree.
    const pair expected("foo_,bar", "baz_,0");
    EXPECT_EQ(E::lsplit2("foo_,bar,baz_,0", ',', '_'), expected);
    EXPECT_EQ(E::rsplit2("foo_,bar,baz_,0", ',', '_'), expected);
    EXPECT_EQ(E::lsplit2_exn("foo_,bar,baz_,0", ',', '_'), expected);
    EXPECT_EQ(E::rsplit2_exn("foo_,bar,baz_,0", ',', '_'), expected);
    EXPECT_EQ(E::lsplit2("foo_,bar", ',', '_'), std::nullopt);
    EXPECT_EQ(E::rsplit2("foo_,bar", ',', '_'), std::nullopt);
    EXPECT_THROW(E::lsplit2_exn("foo_,bar", ',', '_'), Info::Exn);
    EXPECT_THROW(E::rsplit2_exn("foo_,bar", ',', '_'), Info::Exn);
}

}  // namespace
}  // namespace plinth
