/*
 * Checks that a type supplying just a text or an S-expression conversion gets comparison, hashing,
 * printing, binary forms and keyed containers that all work through its text. Two sample types
 * drive the tests: `name`, whose text folds case while the value keeps its spelling, and `duo`,
 * whose text is its printed S-expression. Since differently spelled names share one text, an
 * operation that looked at the value instead of the text would be caught. The serialisation tests
 * compare exact bytes, so they also fix the stored format.
 */
#include "base/plinth/lib/text/identifiable.hpp"

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

namespace Sexp = parenlib::Sexp;
using test::message_of;
using test::of_sexp_message;

// A name whose value keeps the spelling it was made from, while its text is lower case.
struct name {
    std::string spelling;
};
struct name_desc {
    using t = name;
    static t of_string(std::string_view s) { return {std::string(s)}; }
    // Folding case here makes the conversion lossy on purpose of the tests: "Foo" and "fOO" are
    // different structs with the one text "foo", so they must compare equal, hash alike and
    // collide as keys.
    static std::string to_string(const t& n) { return String::lowercase(n.spelling); }
};
using Name = Identifiable::Of_stringable<name_desc>;

// A pair of atoms written as a list.
struct duo {
    std::string a, b;
};
struct duo_desc {
    using t = duo;
    static Sexp::t sexp_of_t(const t& d) { return Sexp::list({Sexp::atom(d.a), Sexp::atom(d.b)}); }
    static t t_of_sexp(const Sexp::t& s) {
        // The order of the conditions matters: the list check comes before `items()` is used, and
        // the size check before items 0 and 1 are read.
        if (!s.is_list() || s.items().size() != 2 || !s.items()[0].is_atom() ||
            !s.items()[1].is_atom()) {
            // This call has to throw, because the return below indexes both items without checking
            // again.
            parenlib::Conv::of_sexp_error("duo_of_sexp: pair of atoms needed", s);
        }
        return {s.items()[0].text(), s.items()[1].text()};
    }
};
using Duo = Identifiable::Of_sexpable<duo_desc>;

TEST(Identifiable, ValuesAreTheirTexts) {
    const name a = Name::of_string("Foo");
    const name b = Name::of_string("fOO");
    EXPECT_EQ(Name::compare(a, b), 0);
    EXPECT_TRUE(Name::equal(a, b));
    EXPECT_EQ(Name::hash(a), Name::hash(b));
    EXPECT_EQ(Name::hash(a), String::hash("foo"));
    // Texts compare byte by byte, not as numbers: '1' sorts before '9', so "10" comes first.
    EXPECT_EQ(Name::compare(Name::of_string("10"), Name::of_string("9")), -1);
    std::ostringstream out;
    Name::pp(out, a);
    EXPECT_EQ(out.str(), "foo");
}

TEST(Identifiable, OfStringableSexpIsAnAtom) {
    EXPECT_EQ(Name::sexp_of_t(Name::of_string("A B")), Sexp::atom("a b"));
    // Reading goes through `of_string` and keeps the capital, while writing above goes through
    // `to_string` and folds it.
    EXPECT_EQ(Name::t_of_sexp(Sexp::atom("Xy")).spelling, "Xy");
    EXPECT_EQ(of_sexp_message([] { Name::t_of_sexp(Sexp::list({})); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Identifiable, OfSexpableTextIsTheMachineForm) {
    const duo d{"a", "b"};
    EXPECT_EQ(Duo::to_string(d), "(a b)");
    EXPECT_EQ(Duo::of_string("(a b)").b, "b");
    // The extra space disappears in parsing, so both values print as "(a b)" and are equal.
    EXPECT_EQ(Duo::compare(d, Duo::of_string("(a  b)")), 0);
    // The text "a" is a well-formed atom, so it is the pair converter that fails, and its error is
    // wrapped together with the offending text.
    EXPECT_EQ(message_of<parenlib::Failure>([] { Duo::of_string("a"); }),
              "of_string failed on a with (Parenlib.Conv.Of_sexp_error (Failure \"duo_of_sexp: "
              "pair of atoms needed\") a)");
    // Here the text is not a complete S-expression. `rfind` with position 0 can match at the start
    // only, so this checks the prefix and leaves the rest of the message open.
    EXPECT_EQ(message_of<parenlib::Failure>([] {
                  Duo::of_string("(a b");
              }).rfind("of_string failed on (a b with ", 0),
              0u);
}

TEST(Identifiable, SetsOrderByText) {
    const std::vector<name> names = {Name::of_string("b"), Name::of_string("B"),
                                     Name::of_string("a"), Name::of_string("10"),
                                     Name::of_string("9")};
    const auto s = Plinth_set::of_list(Name::comparator(), names);
    std::vector<std::string> texts;
    for (const name& n : Plinth_set::to_list(s)) {
        texts.push_back(Name::to_string(n));
    }
    // Five names leave four elements, because "b" and "B" have the same text; digits sort before
    // letters.
    EXPECT_EQ(texts, (std::vector<std::string>{"10", "9", "a", "b"}));
}

TEST(Identifiable, TablesKeyByText) {
    Name::Table::t<int> t = Name::Table::create<int>();
    Plinth_hashtbl::set(t, Name::of_string("Foo"), 1);
    // Same key text as "Foo", so this replaces the value 1 and the length stays 1.
    Plinth_hashtbl::set(t, Name::of_string("FOO"), 2);
    EXPECT_EQ(Plinth_hashtbl::length(t), 1);
    EXPECT_EQ(Plinth_hashtbl::find(t, Name::of_string("foo")), 2);
}

// The value is sent as its text; a text that `of_string` rejects fails with the instance's
// `Of_binable`, carrying the text.
TEST(Identifiable, BinaryFormIsTheText) {
    // One length byte, then the folded text. The next line loads "Xy" with its capital intact,
    // since loading goes through `of_string`.
    EXPECT_EQ(bin_test::dump<Name>(Name::of_string("ABC")), (bin_test::Bytes{3, 'a', 'b', 'c'}));
    EXPECT_EQ(bin_test::load<Name>(bin_test::Bytes{2, 'X', 'y'}).spelling, "Xy");
    EXPECT_EQ(bin_test::dump<Duo>(duo{"a", "b"}), (bin_test::Bytes{5, '(', 'a', ' ', 'b', ')'}));
    // The bytes decode to the text "a", which `duo` rejects, so the failure arises after the
    // string itself was read.
    EXPECT_EQ(test::raised([] {
                  bin_test::load<Duo>(bin_test::Bytes{1, 'a'});
              }).rfind("(binable0.Of_stringable.Of_binable a", 0),
              0u);
}

// Maps and sets keyed by the text, with binary forms whose keys are texts too.
TEST(Identifiable, MapsSetsAndHashSetsKeyByText) {
    using Io = Name::Map::Bin_io<int64_t>;
    const auto m = Name::Map::of_alist_exn(std::vector<std::pair<name, int64_t>>{
        {Name::of_string("B"), 1}, {Name::of_string("a"), 2}});
    // The entry count 2, then each key as a length and its text followed by its value. Entries
    // come out in key order, "a" before "b", although "B" was given first.
    const bin_test::Bytes bytes = {2, 1, 'a', 2, 1, 'b', 1};
    EXPECT_EQ(bin_test::dump<Io>(m), bytes);
    EXPECT_EQ(Plinth_map::find(bin_test::load<Io>(bytes), Name::of_string("B")),
              std::optional<int64_t>(1));
    EXPECT_EQ(Plinth_set::length(Name::Set::of_list(
                  std::vector<name>{Name::of_string("q"), Name::of_string("Q")})),
              1);
    EXPECT_EQ(bin_test::dump<Name::Set::Bin_io>(
                  Name::Set::of_list(std::vector<name>{Name::of_string("Q")})),
              (bin_test::Bytes{1, 1, 'q'}));
    auto seen = Name::Hash_set::create();
    Hash_set::add(seen, Name::of_string("Foo"));
    EXPECT_TRUE(Hash_set::mem(seen, Name::of_string("fOO")));
}

// A table keyed by names writes the bytes and text it always wrote, and reads them back.
TEST(Identifiable, TablesKeepTheirForms) {
    using Table = Name::Table::t<int64_t>;
    using Table_bin = Name::Table::Bin_io<int64_t>;
    const Table tbl = Name::Table::of_alist_exn(std::vector<std::pair<name, int64_t>>{
        {Name::of_string("B c"), 300}, {Name::of_string("A"), 1}});
    // 300 is 0x012c, written as the marker byte 0xfe and then 0x2c 0x01, low byte first; the small
    // value 1 takes a single byte.
    const bin_test::Bytes bytes = {2, 1, 'a', 1, 3, 'b', ' ', 'c', 0xfe, 0x2c, 0x01};
    EXPECT_EQ(bin_test::dump<Table_bin>(tbl), bytes);
    EXPECT_EQ(bin_test::dump<Table_bin>(bin_test::load<Table_bin>(bytes)), bytes);
    // The text lists the entries in the opposite order to the bytes above, and "b c" is quoted
    // because it contains a space. A change to the table's iteration order would show up in either
    // form.
    const std::string text = R"((("b c"300)(a 1)))";
    EXPECT_EQ(
        Sexp::to_string_mach(Name::Table::sexp_of_t<int64_t>(parenlib::Conv::sexp_of_int, tbl)),
        text);
    const Table back = Name::Table::t_of_sexp(parenlib::Conv::int_of_sexp, Sexp::of_string(text));
    EXPECT_EQ(bin_test::dump<Table_bin>(back), bytes);
}

}  // namespace
}  // namespace plinth
