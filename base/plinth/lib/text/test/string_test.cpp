/*
 * Exercises the `String` functions on raw bytes: hashing, comparison, range-checked access,
 * building, searching, slicing, splitting, stripping and folding. Bad arguments are expected to
 * raise `Invalid_argument` with an exact message, and the raising searches `Not_found`. Positions
 * are signed, and depending on the function a negative one is refused, means just before the
 * start, or counts from the end. Several tests count calls or record the bytes passed to a
 * callback, which fixes how often and in which order it runs.
 */
#include "base/plinth/lib/text/string.hpp"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

using parenlib::Invalid_argument;
using parenlib::Not_found;
using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;
using strings = std::vector<std::string>;
using pair = std::pair<std::string, std::string>;

TEST(String, HashIsThe30BitPolynomial) {
    EXPECT_EQ(String::hash(""), 0);
    EXPECT_EQ(String::hash("a"), 97);
    // Fits multiplying by 19 and adding the next byte: 97, then 97 * 19 + 98 = 1941, then 1941 *
    // 19 + 99 = 36978.
    EXPECT_EQ(String::hash("abc"), 36978);
    const std::string a(40, 'x');
    std::string b = a;
    b.back() = 'y';
    // The strings differ in the last of 40 bytes, so a hash that sampled just the beginning would
    // fail here.
    EXPECT_NE(String::hash(a), String::hash(b));
    // A long run of the highest byte pushes the sum far past 30 bits; the result must be cut back
    // to 0..0x3FFFFFFF and must not turn negative where char is signed.
    const std::string big(1000, '\xff');
    EXPECT_GE(String::hash(big), 0);
    EXPECT_LE(String::hash(big), 0x3FFFFFFF);
}

TEST(String, CompareIsBytewiseUnsignedWithPrefixFirst) {
    struct row {
        std::string a, b;
        int64_t expected;
    };
    // The "\xff" row fails if bytes are compared as signed char, and "a" against "ab" checks that
    // a prefix sorts before the longer string. Results are exactly -1, 0 or 1.
    const row rows[] = {{"", "", 0},      {"a", "b", -1},  {"ab", "a", 1},
                        {"\xff", "a", 1}, {"a", "ab", -1}, {"abc", "abc", 0}};
    namespace R = String::Replace_polymorphic_compare;
    for (const row& r : rows) {
        SCOPED_TRACE(r.a + " vs " + r.b);
        EXPECT_EQ(String::compare(r.a, r.b), r.expected);
        EXPECT_EQ(r.a < r.b, r.expected < 0);
        // This array, `replaced` and `expected` list the operators in the same order (ge, le, eq,
        // gt, lt, ne); the index loop below depends on that.
        const bool named[] = {String::ge(r.a, r.b), String::le(r.a, r.b), String::eq(r.a, r.b),
                              String::gt(r.a, r.b), String::lt(r.a, r.b), String::ne(r.a, r.b)};
        const bool replaced[] = {R::ge(r.a, r.b), R::le(r.a, r.b), R::eq(r.a, r.b),
                                 R::gt(r.a, r.b), R::lt(r.a, r.b), R::ne(r.a, r.b)};
        const bool expected[] = {r.expected >= 0, r.expected <= 0, r.expected == 0,
                                 r.expected > 0,  r.expected < 0,  r.expected != 0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(named[i], expected[i]) << "operator " << i;
            EXPECT_EQ(replaced[i], expected[i]) << "operator " << i;
        }
    }
    const std::string x = "same", y = "same";
    // Comparing addresses shows that on a tie both functions return a reference to their second
    // argument, not a copy.
    EXPECT_EQ(&String::min(x, y), &y);
    EXPECT_EQ(&String::max(x, y), &y);
    EXPECT_TRUE(String::between("b", "a", "c"));
    EXPECT_FALSE(String::between("b", "c", "c"));
}

TEST(String, BasicAccessChecksRanges) {
    // Position 3 equals the length and is refused, although `std::string` itself lets that index
    // be read as a null byte.
    EXPECT_EQ(message_of<Invalid_argument>([] { String::get("abc", 3); }), "index out of bounds");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::get("abc", -1); }), "index out of bounds");
    EXPECT_EQ(String::sub("abc", 3, 0), "");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::sub("abc", 1, 3); }), "String.sub");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::make(-1, 'a'); }), "String.create");
    // A length one above the limit is refused with the same message as a negative one.
    EXPECT_EQ(message_of<Invalid_argument>([] { String::create(String::length_limit + 1); }),
              "String.create");
    std::string s = "abcdef";
    // 4 + 3 = 7 exceeds the six bytes of `s`; the blit after it fails likewise with 5 + 2.
    EXPECT_EQ(message_of<Invalid_argument>([&] { String::fill(s, 4, 3, 'x'); }), "String.fill");
    EXPECT_EQ(message_of<Invalid_argument>([&] { String::blit("ab", 0, s, 5, 2); }), "String.blit");
    EXPECT_EQ(message_of<Invalid_argument>([&] { String::blit("ab", 0, s, 0, -1); }),
              "String.blit");
    // The refused calls must leave the target untouched, so the range checks have to come before
    // the first write.
    EXPECT_EQ(s, "abcdef");
    // Source 0..3 and target 2..5 overlap. Copying forward byte by byte would reread bytes already
    // overwritten and give "ababab"; the right result is "ababcd".
    String::blit(s, 0, s, 2, 4);
    EXPECT_EQ(s, "ababcd");
    String::fill(s, 1, 2, 'z');
    EXPECT_EQ(s, "azzbcd");
    String::set(s, 0, 'q');
    EXPECT_EQ(s, "qzzbcd");
}

TEST(String, Construction) {
    EXPECT_EQ(message_of<Invalid_argument>([] { String::init(-1, [](int64_t) { return 'a'; }); }),
              "String.init -1");
    int calls = 0;
    // Length 0 is valid and must not call the function at all, as the counter below confirms.
    EXPECT_EQ(String::init(0,
                           [&](int64_t) {
                               ++calls;
                               return 'a';
                           }),
              "");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(String::init(3, [](int64_t i) { return static_cast<char>('a' + i); }), "abc");
    EXPECT_EQ(String::of_char_list({}), "");
    EXPECT_EQ(String::of_char_list({'a', 'b', 'c'}), "abc");
    EXPECT_EQ(String::concat({}, {.sep = ","}), "");
    EXPECT_EQ(String::concat({"a"}, {.sep = ","}), "a");
    EXPECT_EQ(String::concat({"a", "b"}, {.sep = ","}), "a,b");
    // Empty pieces still count: two of them have one separator between them.
    EXPECT_EQ(String::concat({"", ""}, {.sep = ","}), ",");
    EXPECT_EQ(String::concat({"x", "y", "z"}), "xyz");
    EXPECT_EQ(String::concat_map("abc", {.sep = "-"}, [](char c) { return std::string(2, c); }),
              "aa-bb-cc");
    EXPECT_EQ(String::to_list_rev("abc"), (std::vector<char>{'c', 'b', 'a'}));
    EXPECT_TRUE(String::to_list("").empty());
}

TEST(String, EscapedQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(String::escaped("abc"), "abc");
    // The reverse of `Char::escaped`: in a string the double quote is escaped and the single quote
    // stays as it is.
    EXPECT_EQ(String::escaped("a\"b"), "a\\\"b");
    EXPECT_EQ(String::escaped("\x07"), "\\007");
    EXPECT_EQ(String::escaped("'\\\n\t\r\b"), "'\\\\\\n\\t\\r\\b");
}

TEST(String, CaseMapping) {
    // Case mapping reaches beyond ASCII into Latin-1: 0xe9 becomes 0xc9.
    EXPECT_EQ(String::uppercase("\xe9"), "\xc9");
    EXPECT_EQ(String::lowercase("AbC"), "abc");
    EXPECT_EQ(String::capitalize(""), "");
    EXPECT_EQ(String::capitalize("abc"), "Abc");
    EXPECT_EQ(String::uncapitalize("ABC"), "aBC");
}

TEST(String, SexpAndContainerQueries) {
    EXPECT_EQ(String::sexp_of_t("a b"), Sexp::atom("a b"));
    EXPECT_EQ(String::t_of_sexp(Sexp::atom("")), "");
    EXPECT_EQ(of_sexp_message([] { String::t_of_sexp(Sexp::list({})); }),
              "string_of_sexp: atom needed");
    EXPECT_TRUE(String::mem("hello", 'l'));
    EXPECT_FALSE(String::mem("", 'l'));
    // The custom equality is lopsided to fix the argument order: 'L' is 76 and 'l' is 108, so it
    // holds only if the sought byte comes first and the string's byte second.
    EXPECT_TRUE(String::mem("hello", 'L', [](char a, char b) { return a == b - 32; }));
    EXPECT_EQ(String::count("hello", [](char c) { return c == 'l'; }), 2);
    std::ostringstream out;
    // The explicit length 4 keeps the trailing null byte, and `pp` must write it too, with no
    // quoting and no stop at the null.
    String::pp(out, std::string("a\"b\0", 4));
    EXPECT_EQ(out.str(), std::string("a\"b\0", 4));
}

TEST(String, Contains) {
    EXPECT_FALSE(String::contains("", 'a'));
    EXPECT_TRUE(String::contains("a", 'a'));
    EXPECT_FALSE(String::contains("a", 'b'));
    EXPECT_TRUE(String::contains("ab", 'b'));
    EXPECT_FALSE(String::contains("ab", 'c'));
    struct row {
        std::optional<int64_t> len;
        char c;
        bool expected;
    };
    // The window starts at position 1 of "abcd", so length 2 covers "bc" and misses 'd'. With no
    // length it runs to the end, and 'a' still lies before it.
    const row rows[] = {{0, 'b', false},
                        {1, 'b', true},
                        {2, 'c', true},
                        {2, 'd', false},
                        {std::nullopt, 'd', true},
                        {std::nullopt, 'a', false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.c);
        EXPECT_EQ(String::contains("abcd", r.c, {.pos = 1, .len = r.len}), r.expected);
    }
    // A start equal to the length gives an empty window and not an error; one further raises, as
    // the next check shows.
    EXPECT_FALSE(String::contains("ab", 'a', {.pos = 2}));
    EXPECT_EQ(message_of<Invalid_argument>([] { String::contains("ab", 'a', {.pos = 3}); }),
              "Start position after the end: 3 > 2");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::contains("ab", 'a', {.pos = -1}); }),
              "Negative position: -1 < 0");
    EXPECT_EQ(
        message_of<Invalid_argument>([] { String::contains("ab", 'a', {.pos = 0, .len = -1}); }),
        "Negative length: -1");
    EXPECT_EQ(
        message_of<Invalid_argument>([] { String::contains("ab", 'a', {.pos = 1, .len = 2}); }),
        "pos + len past end: 1 + 2 > 2");
}

TEST(String, IndexFamily) {
    EXPECT_EQ(String::index("abca", 'a'), 0);
    EXPECT_EQ(String::rindex("abca", 'a'), 3);
    EXPECT_EQ(String::index("", 'a'), std::nullopt);
    EXPECT_EQ(String::rindex("", 'a'), std::nullopt);
    // The start may equal the length, which leaves nothing to search; 4 is refused.
    EXPECT_EQ(String::index_from("abc", 3, 'a'), std::nullopt);
    EXPECT_EQ(message_of<Invalid_argument>([] { String::index_from("abc", 4, 'a'); }),
              "String.index_from");
    // Mirror image of `index_from`: -1 is the empty search before the first byte, and the length
    // itself is already out of range.
    EXPECT_EQ(String::rindex_from("abc", -1, 'a'), std::nullopt);
    EXPECT_EQ(message_of<Invalid_argument>([] { String::rindex_from("abc", 3, 'a'); }),
              "String.rindex_from");
    EXPECT_THROW(String::index_exn("abc", 'z'), Not_found);
    EXPECT_THROW(String::rindex_from_exn("abc", 2, 'z'), Not_found);
    EXPECT_EQ(String::index_from_exn("abcb", 2, 'b'), 3);
}

TEST(String, FindWithPredicates) {
    auto is_b = [](int64_t, char c) { return c == 'b'; };
    auto is_x = [](int64_t, char c) { return c == 'x'; };
    EXPECT_EQ(String::lfindi("bob", is_b), 0);
    EXPECT_EQ(String::lfindi("bob", {.pos = 0}, is_b), 0);
    // The 'b' at 0 lies before the start, so the one at 2 is found. The result is a position in
    // the whole string, not an offset from the start.
    EXPECT_EQ(String::lfindi("bob", {.pos = 1}, is_b), 2);
    EXPECT_EQ(String::lfindi("bob", is_x), std::nullopt);
    // As with `index_from`, the start may equal the length; 4 raises. For `rfindi` below the valid
    // starts are -1 to 2.
    EXPECT_EQ(String::lfindi("bob", {.pos = 3}, is_b), std::nullopt);
    EXPECT_EQ(message_of<Invalid_argument>([&] { String::lfindi("bob", {.pos = 4}, is_b); }),
              "index out of bounds");
    EXPECT_EQ(String::rfindi("bob", is_b), 2);
    EXPECT_EQ(String::rfindi("bob", {.pos = 2}, is_b), 2);
    EXPECT_EQ(String::rfindi("bob", {.pos = 1}, is_b), 0);
    EXPECT_EQ(String::rfindi("bob", is_x), std::nullopt);
    EXPECT_EQ(String::rfindi("bob", {.pos = -1}, is_b), std::nullopt);
    EXPECT_EQ(message_of<Invalid_argument>([&] { String::rfindi("bob", {.pos = 3}, is_b); }),
              "index out of bounds");
    auto at_least_o = [](char c) { return c >= 'o' ? std::optional<char>(c) : std::nullopt; };
    // 'f' maps to nothing and 'o' is the first byte that yields a value, so the search ends before
    // 'p'.
    EXPECT_EQ(String::find_map("fop", at_least_o), 'o');
    EXPECT_EQ(String::find_map("bar", [](char) { return std::optional<char>(); }), std::nullopt);
    int calls = 0;
    EXPECT_EQ(String::find_map("",
                               [&](char) {
                                   ++calls;
                                   return std::optional<char>();
                               }),
              std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(String::find("abc", [](char c) { return c > 'a'; }), 'b');
}

TEST(String, Slice) {
    struct row {
        int64_t start, stop;
        std::string expected;
    };
    // A stop of 0 means the end of the string, so (0, 0) gives all of "hey". Negative bounds count
    // from the end: (-1, 0) starts at 2 and gives "y", and (0, -1) stops at 2 and gives "he".
    const row rows[] = {{0, 0, "hey"}, {0, 1, "h"}, {0, 2, "he"}, {0, 3, "hey"},
                        {1, 1, ""},    {1, 2, "e"}, {1, 3, "ey"}, {2, 2, ""},
                        {2, 3, "y"},   {3, 3, ""},  {-1, 0, "y"}, {0, -1, "he"}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " " << r.stop);
        EXPECT_EQ(String::slice("hey", r.start, r.stop), r.expected);
    }
    // Stop before start makes a length of -1, and the error carries the name of `sub`.
    EXPECT_EQ(message_of<Invalid_argument>([] { String::slice("hey", 2, 1); }), "String.sub");
    using namespace String::Slicing;
    EXPECT_EQ(slice("hey", {-2, 0}), "ey");
    EXPECT_EQ(message_of<Invalid_argument>([] { slice("hey", {2, 1}); }), "String.sub");
}

TEST(String, NgetAndNset) {
    EXPECT_EQ(String::nget("abc", -1), 'c');
    // -4 + 3 is still -1, so adding the length once does not bring it into range.
    EXPECT_EQ(message_of<Invalid_argument>([] { String::nget("abc", -4); }), "index out of bounds");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::nget("abc", 3); }), "index out of bounds");
    std::string s = "abc";
    String::nset(s, -1, 'z');
    EXPECT_EQ(s, "abz");
}

TEST(String, Split) {
    struct row {
        std::string input;
        strings expected;
    };
    // There is one piece more than there are separators, so "" gives one empty piece and "," two.
    // An underscore has no meaning here: "foo,bar_,baz_,," gives five pieces, where the splitting
    // in `Escaping` with '_' gives three.
    const row rows[] = {
        {"foo,bar,baz", {"foo", "bar", "baz"}},
        {"abc", {"abc"}},
        {"", {""}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {"foo,bar_,baz_,,", {"foo", "bar_", "baz_", "", ""}},
        {",a", {"", "a"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(String::split(r.input, ','), r.expected);
    }
    EXPECT_EQ(String::split_on_chars("foo,bar:baz", {',', ':'}), (strings{"foo", "bar", "baz"}));
    // With no separators the whole string is the one piece.
    EXPECT_EQ(String::split_on_chars("a:b", {}), (strings{"a:b"}));
}

TEST(String, Split2) {
    EXPECT_EQ(String::lsplit2("foo,bar,baz", ','), pair("foo", "bar,baz"));
    EXPECT_EQ(String::rsplit2("foo,bar,baz", ','), pair("foo,bar", "baz"));
    EXPECT_EQ(String::lsplit2("abc", ','), std::nullopt);
    EXPECT_EQ(String::rsplit2("abc", ','), std::nullopt);
    // The empty string simply has no match here, whereas `lsplit2` in `Escaping` raises on it.
    EXPECT_EQ(String::lsplit2("", ','), std::nullopt);
    EXPECT_THROW(String::lsplit2_exn("abc", ','), Not_found);
    EXPECT_THROW(String::rsplit2_exn("abc", ','), Not_found);
    EXPECT_EQ(String::lsplit2(",", ','), pair("", ""));
    EXPECT_EQ(String::rsplit2(",", ','), pair("", ""));
}

TEST(String, PrefixesAndSuffixes) {
    // A count above the length is cut to the length, so the whole string comes back; `drop_prefix`
    // with 5 likewise leaves nothing.
    EXPECT_EQ(String::prefix("abc", 5), "abc");
    EXPECT_EQ(String::prefix("abc", 0), "");
    EXPECT_EQ(String::prefix("abc", 3), "abc");
    EXPECT_EQ(String::suffix("abc", 2), "bc");
    EXPECT_EQ(String::suffix("abc", 0), "");
    EXPECT_EQ(String::drop_prefix("abc", 5), "");
    EXPECT_EQ(String::drop_prefix("abc", 0), "abc");
    EXPECT_EQ(String::drop_suffix("abc", 1), "ab");
    EXPECT_EQ(String::drop_suffix("abc", 3), "");
    struct row {
        const char* name;
        std::function<void()> call;
    };
    // The name does double duty as trace text and as the start of the expected message, so it must
    // match the function called in the same row.
    const row rows[] = {{"prefix", [] { String::prefix("abc", -1); }},
                        {"suffix", [] { String::suffix("abc", -1); }},
                        {"drop_prefix", [] { String::drop_prefix("abc", -1); }},
                        {"drop_suffix", [] { String::drop_suffix("abc", -1); }}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(message_of<Invalid_argument>(r.call),
                  std::string(r.name) + " expecting nonnegative argument");
    }
    EXPECT_EQ(String::chop_prefix("foobar", "foo"), "bar");
    EXPECT_EQ(String::chop_prefix("foobar", "bar"), std::nullopt);
    EXPECT_EQ(String::chop_suffix("foobar", "bar"), "foo");
    EXPECT_EQ(message_of<Invalid_argument>([] { String::chop_suffix_exn("foo", "x"); }),
              "Plinth_string.chop_suffix_exn \"foo\" \"x\"");
    // Both arguments are escaped before they are quoted in the message, so a quote or newline in
    // the input cannot garble it.
    EXPECT_EQ(message_of<Invalid_argument>([] { String::chop_prefix_exn("a\"b", "\n"); }),
              "Plinth_string.chop_prefix_exn \"a\\\"b\" \"\\n\"");
    for (const char* s : {"", "a", "abc"}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(String::is_prefix(s, ""));
        EXPECT_TRUE(String::is_suffix(s, ""));
    }
    EXPECT_FALSE(String::is_prefix("ab", "abc"));
    EXPECT_TRUE(String::is_suffix("abc", "bc"));
}

TEST(String, StripWithTheDefaultPredicate) {
    struct row {
        std::string input, both, left, right;
    };
    // The default predicate strips space, tab, newline and carriage return; the form feed 0x0c and
    // vertical tab 0x0b of the last row must stay. That row's literals are split after \x0c
    // because the following 'a' is a hex digit and would be read as part of the escape.
    const row rows[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"abc", "abc", "abc", "abc"},
        {"", "", "", ""},
        {" \t\n\r ", "", "", ""},
        {"  a ", "a", "a ", "  a"},
        {"\x0c"
         "a\x0b",
         "\x0c"
         "a\x0b",
         "\x0c"
         "a\x0b",
         "\x0c"
         "a\x0b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(String::strip(r.input), r.both);
        EXPECT_EQ(String::lstrip(r.input), r.left);
        EXPECT_EQ(String::rstrip(r.input), r.right);
    }
}

TEST(String, StripWithAPredicate) {
    auto is_x = [](char c) { return c == 'x'; };
    EXPECT_EQ(String::strip("xxaxx", is_x), "a");
    EXPECT_EQ(String::strip(" a ", is_x), " a ");
    EXPECT_EQ(String::strip("xxx", is_x), "");
    std::string seen;
    // The predicate must stop being called at the first byte that is kept: it sees 'x', 'x' and
    // 'a', and not 'b'.
    String::lstrip("xxab", [&](char c) {
        seen += c;
        return c == 'x';
    });
    EXPECT_EQ(seen, "xxa");
}

TEST(String, Filter) {
    // The inner lambda captures `x` by value because it outlives this call; a reference would
    // dangle.
    auto without = [](char x) { return [x](char c) { return c != x; }; };
    EXPECT_EQ(String::filter("hello", without('h')), "ello");
    EXPECT_EQ(String::filter("hello", without('l')), "heo");
    EXPECT_EQ(String::filter("hello", without('o')), "hell");
    EXPECT_EQ(String::filter("hello", [](char) { return false; }), "");
    EXPECT_EQ(String::filter("hello", [](char) { return true; }), "hello");
    int calls = 0;
    // One call for each byte even when everything is kept, so a predicate with side effects can
    // rely on the count.
    EXPECT_EQ(String::filter("abc",
                             [&](char) {
                                 ++calls;
                                 return true;
                             }),
              "abc");
    EXPECT_EQ(calls, 3);
    calls = 0;
    // Dropping a byte must not cause a second pass over the string: four bytes, four calls.
    String::filter("abcd", [&](char c) {
        ++calls;
        return c != 'b';
    });
    EXPECT_EQ(calls, 4);
}

TEST(String, FoldsAndScans) {
    using item = std::pair<int64_t, char>;
    auto pushed =
        String::foldi("hello", std::vector<item>{}, [](int64_t i, std::vector<item> acc, char c) {
            // Inserting at the front reverses the order of visits, so 'o' with index 4 standing
            // first shows that the fold runs from left to right.
            acc.insert(acc.begin(), {i, c});
            return acc;
        });
    EXPECT_EQ(pushed, (std::vector<item>{{4, 'o'}, {3, 'l'}, {2, 'l'}, {1, 'e'}, {0, 'h'}}));
    int calls = 0;
    EXPECT_EQ(String::fold("", 7,
                           [&](int acc, char) {
                               ++calls;
                               return acc;
                           }),
              7);
    EXPECT_EQ(calls, 0);
    std::string seen;
    // The callback returns false throughout so that the scan covers the whole string. The recorded
    // "ba" shows that `exists` goes from the last byte to the first.
    EXPECT_FALSE(String::exists("ab", [&](char c) {
        seen += c;
        return false;
    }));
    EXPECT_EQ(seen, "ba");
    seen.clear();
    // Returning true keeps `for_all` going to its end; it too runs backwards.
    EXPECT_TRUE(String::for_all("ab", [&](char c) {
        seen += c;
        return true;
    }));
    EXPECT_EQ(seen, "ba");
    // True on the empty string whatever the predicate says, because there is no byte to refute it.
    EXPECT_TRUE(String::for_all("", [](char) { return false; }));
}

TEST(String, Rewriting) {
    EXPECT_EQ(String::tr('a', 'o', "banana"), "bonono");
    std::string s = "banana";
    // Changes `s` itself, where `tr` above returns a new string.
    String::tr_inplace('a', 'o', s);
    EXPECT_EQ(s, "bonono");
    EXPECT_EQ(String::map("", [](char c) { return c; }), "");
    EXPECT_EQ(String::map("abc", Char::uppercase), "ABC");
    // The index starts at 0 and is added to the byte: 'a' + 0, 'a' + 1 and 'a' + 2 give "abc". The
    // cast is needed because the sum is an int64_t.
    EXPECT_EQ(String::mapi("aaa", [](int64_t i, char c) { return static_cast<char>(c + i); }),
              "abc");
}

}  // namespace
}  // namespace plinth
