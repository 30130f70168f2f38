/*
 * Tests how a source position is written as a full record and in a short human form, how the
 * record is read back, and how the current position is captured. The tables give each input with
 * its exact machine text or failure message, so a change in wording or spacing shows up here.
 */
#include "base/plinth/lib/core/source_code_position.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Source_code_position {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::mach;

parenlib::Sexp::t pair(const char* name, const char* value) {
    return list({atom(name), atom(value)});
}

TEST(SourceCodePosition, Forms) {
    struct row {
        t position;
        std::string record, human;
    };
    // The machine form puts a blank only between two bare atoms; a quoted atom such as "my file"
    // ends the one before it and follows it directly.
    const row rows[] = {
        {{"board", 3, 20, 25},
         "((pos_fname board)(pos_lnum 3)(pos_bol 20)(pos_cnum 25))",
         "((file board)(line 3))"},
        {{"my file", 1, 0, 0},
         "((pos_fname\"my file\")(pos_lnum 1)(pos_bol 0)(pos_cnum 0))",
         "((file\"my file\")(line 1))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.record);
        EXPECT_EQ(mach(sexp_of_t(r.position)), r.record);
        EXPECT_EQ(mach(to_sexp_hum(r.position)), r.human);
        // Only the full record is read back, since the human form drops pos_bol and pos_cnum.
        EXPECT_EQ(t_of_sexp(sexp_of_t(r.position)), r.position);
    }
}

TEST(SourceCodePosition, ReaderTakesAnyOrderAndNamesWhatIsWrong) {
    const std::string p = "source_code_position.t_of_sexp: ";
    struct row {
        parenlib::Sexp::t input;
        std::string failure;  // "" when it reads
    };
    auto fname = pair("pos_fname", "board"), lnum = pair("pos_lnum", "3"),
         bol = pair("pos_bol", "20"), cnum = pair("pos_cnum", "25");
    // The fields come reversed, then one short, then one twice, then as no record at all.
    const row rows[] = {
        {list({cnum, bol, lnum, fname}), ""},
        {list({fname, lnum, bol}), p + "the following record elements were undefined: pos_cnum"},
        {list({fname, lnum, lnum, bol, cnum}), p + "duplicate fields: pos_lnum"},
        {atom("board"), p + "list instead of atom for record expected"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(mach(r.input));
        const parenlib::Sexp::t& input = r.input;
        try {
            t pos = t_of_sexp(input);
            // Reached only when reading succeeded, so a row that names a failure fails here.
            EXPECT_EQ(r.failure, "");
            EXPECT_EQ(pos, (t{"board", 3, 20, 25}));
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            EXPECT_EQ(parenlib::Conv::sexp_of_exn(e.inner()),
                      list({atom("Failure"), atom(r.failure)}));
        }
    }
}

TEST(SourceCodePosition, HereIsTheCallersLine) {
    t p = here();
    // The call to `here` must stay on the line directly above this one, or the subtraction no
    // longer matches.
    EXPECT_EQ(p.pos_lnum, __LINE__ - 1);
    // Only the file name is looked for, because the directory part depends on how the compiler was
    // called.
    EXPECT_NE(p.pos_fname.find("source_code_position_test.cpp"), std::string::npos);
}

}  // namespace
}  // namespace plinth::Source_code_position
