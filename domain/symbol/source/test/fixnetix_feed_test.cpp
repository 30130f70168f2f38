/*
 * Pins the mapping between the Fixnetix feed codes, their middleware texts, their S-expressions
 * and their bytes, with Other_mama_source holding a text that is no code. The first test walks the
 * codes by number and then tries texts whose reading and writing differ. The second covers what
 * the S-expression reader refuses, the tag bytes and the order. The text reader falls back to
 * Other_mama_source where the S-expression reader fails, and the two tests show that contrast.
 */
#include "domain/symbol/source/fixnetix_feed.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/fixnetix_feed_bin.hpp"

namespace {

namespace Fix = tolvar::Symbol::Fixnetix_feed;

std::string fixnetix_written(const Fix::t& x) {
    return *Fix::to_mama_source_name_string(x);
}

TEST(SymbolFixnetixFeed, EveryCodeThroughTheMiddlewareText) {
    // The position of a text is the number of its code, so this list must keep the order of the
    // enum: "eur" is 0 and "lseml" is 26. A new code needs its text at the matching place.
    const std::vector<std::string> written = {"eur",  "lse", "omx", "chi", "chix", "mil",  "swx",
                                              "mmb",  "ise", "jse", "lfe", "lff",  "mad",  "vie",
                                              "vtx",  "xtr", "xut", "tuq", "bat",  "pem",  "utp",
                                              "inet", "mta", "osl", "bme", "xdp",  "lseml"};
    // This has to be an ASSERT: with fewer texts than codes, the loop below would index past the
    // end of the list.
    ASSERT_EQ(static_cast<int>(written.size()), Fix::number_of_codes);
    for (int i = 0; i < Fix::number_of_codes; ++i) {
        const Fix::t x = static_cast<Fix::code>(i);
        EXPECT_EQ(fixnetix_written(x), written[i]);
        EXPECT_EQ(Fix::of_mama_source_name_string(written[i]), x) << written[i];
        const parenlib::Sexp::t atom = Fix::sexp_of_t(x);
        EXPECT_EQ(Fix::t_of_sexp(atom), x);
        // The name with a lower-case first letter is the code too.
        std::string lowered = atom.text();
        // The shift works because the names start with an ASCII capital; 'E' - 'A' + 'a' is 'e',
        // so "Eur" becomes "eur".
        lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
        EXPECT_EQ(Fix::of_mama_source_name_string(lowered), x) << lowered;
        // A code takes a single byte, its number in the enum.
        EXPECT_EQ(bin_test::dump<Fix::Bin_io>(x), bin_test::Bytes{static_cast<uint8_t>(i)});
    }
    struct fixnetix_case {
        std::string text;
        Fix::t read;
        std::string written;
    };
    // A code may be written differently from its name: "enx" is read as Enx but written "mmb".
    // Only the first letter may change case, so "LSE" stays a raw text. "(Other_mama_source x)" is
    // read as an S-expression and yields the payload "x", while "(Eur x)" is not a valid feed and
    // is kept whole.
    const std::vector<fixnetix_case> cases = {
        {"enx", Fix::code::Enx, "mmb"},
        {"Enx", Fix::code::Enx, "mmb"},
        {"turq", Fix::code::Turq, "tuq"},
        {"Bats", Fix::code::Bats, "bat"},
        {"nopem", Fix::code::Nopem, "pem"},
        {"LSE", Fix::Other_mama_source{"LSE"}, "LSE"},
        {"Other_mama_source", Fix::Other_mama_source{"Other_mama_source"}, "Other_mama_source"},
        {"", Fix::Other_mama_source{""}, ""},
        {"(Other_mama_source x)", Fix::Other_mama_source{"x"}, "x"},
        {"(Eur x)", Fix::Other_mama_source{"(Eur x)"}, "(Eur x)"},
        {"a b", Fix::Other_mama_source{"a b"}, "a b"},
    };
    for (const fixnetix_case& c : cases) {
        EXPECT_EQ(Fix::of_mama_source_name_string(c.text), c.read) << c.text;
        EXPECT_EQ(fixnetix_written(c.read), c.written) << c.text;
    }
    // A raw text equal to a known code comes back as the code.
    EXPECT_EQ(Fix::of_mama_source_name_string(fixnetix_written(Fix::Other_mama_source{"lse"})),
              Fix::t(Fix::code::Lse));
}

TEST(SymbolFixnetixFeed, ReaderFailuresBinaryAndOrder) {
    // There is no fallback here: "LSE" and "(Eur x)" are refused, though the text reader keeps
    // them as raw texts. Other_mama_source needs exactly one argument, and it must be an atom.
    const std::vector<std::string> refused = {"Foo",
                                              "(Eur x)",
                                              "Other_mama_source",
                                              "(Other_mama_source)",
                                              "(Other_mama_source a b)",
                                              "(Other_mama_source (a))",
                                              "()",
                                              "((Eur))",
                                              "LSE"};
    for (const std::string& text : refused) {
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(text);
        // The message shows the S-expression in its compact form, so the expected text is rendered
        // from s and not copied from the source text.
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Fix::t_of_sexp(s); }),
                  "Symbol.Fixnetix_feed.of_sexp: unknown feed " + plinth::test::mach(s))
            << text;
    }
    // The tag may also start with a lower-case letter. Its payload stays raw, so "lse" does not
    // turn into the code Lse as it does in the text reader.
    EXPECT_EQ(Fix::t_of_sexp(parenlib::Sexp::of_string("(other_mama_source lse)")),
              Fix::t(Fix::Other_mama_source{"lse"}));
    EXPECT_EQ(plinth::test::mach(Fix::sexp_of_t(Fix::Other_mama_source{"a b"})),
              "(Other_mama_source\"a b\")");

    // The last code, 26, is 0x1A. The next tag, 0x1B, marks the raw text and is followed by its
    // length and characters.
    EXPECT_EQ(bin_test::dump<Fix::Bin_io>(Fix::t(Fix::code::Lseml)), bin_test::Bytes{0x1A});
    const bin_test::Bytes other = {0x1B, 0x03, 'a', 'b', 'c'};
    EXPECT_EQ(bin_test::dump<Fix::Bin_io>(Fix::t(Fix::Other_mama_source{"abc"})), other);
    EXPECT_EQ(bin_test::load<Fix::Bin_io>(other), Fix::t(Fix::Other_mama_source{"abc"}));
    // 0x1C is one past the last tag. The failure is reported at 1, after the tag byte has been
    // consumed.
    EXPECT_EQ(bin_test::read_failure<Fix::Bin_io>({0x1C}),
              "Sum_tag / symbol.Fixnetix_feed.T.t at 1");

    // Even the last code sorts before the empty raw text, so the payload plays no part between the
    // two kinds.
    EXPECT_LT(Fix::t(Fix::code::Lseml), Fix::t(Fix::Other_mama_source{""}));
    EXPECT_LT(Fix::t(Fix::code::Eur), Fix::t(Fix::code::Lse));
    EXPECT_LT(Fix::t(Fix::Other_mama_source{"a"}), Fix::t(Fix::Other_mama_source{"ab"}));
}

}  // namespace
