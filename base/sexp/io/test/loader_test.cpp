/*
 * Tests loading, converting, searching and saving S-expressions, largely against real files in a
 * temporary directory. Many expected results are exact strings: a value's machine form, or a
 * failure's kind and message, which one helper folds into a single comparable text. Conversion
 * tests also check where a rejected value stands, as line, column and byte offset. The fixture
 * makes a fresh directory before each test that uses it and removes it afterwards, so file names
 * can repeat between tests.
 */
#include "base/sexp/io/loader.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "base/sexp/io/save.hpp"
#include "base/sexp/io/search.hpp"

namespace parenlib::Sexp {
namespace {

// The aliases LoadSexp, LoadConv and Save name this same class, so their tests share its helpers
// while being reported under separate suite names.
class Files : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "sexp_loader_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

// Runs f and turns a Failure or Sys_error into text with the kind in front, so success and failure
// go through the same EXPECT_EQ. An exception of another type passes through and fails the test.
std::string outcome(const std::function<std::string()>& f) {
    try {
        return f();
    } catch (const Failure& e) {
        return "Failure " + e.message();
    } catch (const Sys_error& e) {
        return "Sys_error " + e.message();
    }
}

using LoadSexp = Files;

// Each row is loaded strictly, leniently and through the annotated loader, which must agree with
// the strict result. An atom needs a delimiter after it to be complete, so "abc" ends in
// Parsing_atom while "abc" with a newline loads. After a complete value, strict loading rejects a
// begun atom or list but accepts an unfinished block comment or quote; with strict off, whatever
// follows the first value goes unreported.
TEST_F(LoadSexp, OneValueWithExactFailures) {
    struct row {
        std::string content;
        std::string strict;      // machine form, or the failure
        std::string not_strict;  // with strict off
    };
    const std::string eof = "Failure Parenlib.Sexp.gen_load_sexp: EOF in ";
    const std::string extra = "Failure Parenlib.Sexp.gen_load_sexp: additional incomplete data";
    const row rows[] = {
        {"", eof + "@ while in state Parsing_whitespace",
         eof + "@ while in state Parsing_whitespace"},
        {"abc", eof + "@ while in state Parsing_atom", eof + "@ while in state Parsing_atom"},
        {"abc\n", "abc", "abc"},
        {"(a)\n(b)\n", "Failure Parenlib.Sexp.gen_load_sexp: more than one S-expression in file @",
         "(a)"},
        {"(a) b", extra + " in state Parsing_atom loading file @", "(a)"},
        {"(a) (b", extra + " in state Parsing_atom loading file @", "(a)"},
        {"(a) (b ", extra + " in state Parsing_list loading file @", "(a)"},
        {"(a) ; comment", "(a)", "(a)"},
        {"(a) #| open", "(a)", "(a)"},
        {"(a) \"", "(a)", "(a)"},
        {"(a) (b ; c", extra + " in state Parsing_list loading file @", "(a)"},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE("content: " + r.content);
        const std::string path = write("f" + std::to_string(n++), r.content);
        // The file's path is known only once the file is written, so the table holds '@' in its
        // place and it is swapped in here.
        auto fill = [&](std::string text) {
            if (auto at = text.find('@'); at != std::string::npos) {
                text.replace(at, 1, path);
            }
            return text;
        };
        // Buffers of one and two bytes split tokens across reads, while 8192 bytes hold any of
        // these files whole; the outcome must not depend on that.
        for (size_t size : {1, 2, 8192}) {
            std::vector<char> buf(size);
            EXPECT_EQ(outcome([&] { return to_string_mach(load_sexp(path, {.buf = &buf})); }),
                      fill(r.strict));
            EXPECT_EQ(outcome([&] {
                          return to_string_mach(load_sexp(path, {.strict = false, .buf = &buf}));
                      }),
                      fill(r.not_strict));
            EXPECT_EQ(outcome([&] {
                          return to_string_mach(
                              Annotated::load_sexp(path, {.buf = &buf}).get_sexp());
                      }),
                      fill(r.strict));
        }
    }
    // A buffer with no room yields no bytes, so the file reads as if it were empty even though it
    // holds (a).
    std::vector<char> none;
    const std::string path = write("zero", "(a)");
    EXPECT_EQ(outcome([&] { return to_string_mach(load_sexp(path, {.buf = &none})); }),
              eof + path + " while in state Parsing_whitespace");
}

TEST_F(LoadSexp, AllValues) {
    const std::string path = write("many", "(a) b\n\"c\" ; d\n");
    std::vector<std::string> got;
    for (const t& s : load_sexps(path)) {
        got.push_back(to_string_mach(s));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"(a)", "b", "c"}));
    EXPECT_EQ(load_rev_sexps(path).front(), atom("c"));
    EXPECT_TRUE(load_sexps(write("empty", "")).empty());
    // The final b has no delimiter after it, so the input ends inside an atom and the whole load
    // fails, although (a) was complete.
    const std::string bad = write("bad", "(a) b");
    EXPECT_EQ(outcome([&] { return std::to_string(load_sexps(bad).size()); }),
              "Failure Parenlib.Sexp.input_rev_sexps: reached EOF while in state Parsing_atom");
    const std::string missing = dir_ + "/missing";
    EXPECT_EQ(outcome([&] { return std::to_string(load_sexps(missing).size()); }),
              "Sys_error " + missing + ": No such file or directory");
}

int64_t int_of(const t& s) {
    return Conv::int_of_sexp(s);
}
std::vector<int64_t> ints_of(const t& s) {
    return Conv::list_of_sexp(int_of, s);
}

using LoadConv = Files;

TEST_F(LoadConv, FailureIsLocatedAtFileLineAndColumn) {
    const std::string path = write("ints", "; numbers\n(1 2\n   x 4)\n");
    EXPECT_EQ(load_sexp_conv_exn(write("good", "(1 2)"), ints_of), (std::vector<int64_t>{1, 2}));
    try {
        load_sexp_conv_exn(path, ints_of);
        FAIL() << "no exception";
    } catch (const Conv::Of_sexp_error& e) {
        EXPECT_EQ(e.sexp(), atom("x"));
        EXPECT_EQ(to_string_mach(Conv::sexp_of_exn(e)),
                  "(Parenlib.Conv.Of_sexp_error(Parenlib.Sexp.Annotated.Conv_exn " + path +
                      ":3:3(Failure\"int_of_sexp: (Failure int_of_string)\"))x)");
        // The outer error carries the rejected value; the file position sits in the exception
        // nested inside it, which has to be rethrown to be examined.
        try {
            std::rethrow_exception(e.inner());
        } catch (const Annotated::Conv_exn& c) {
            EXPECT_EQ(c.location(), path + ":3:3");
        }
    }
    auto r = load_sexp_conv(path, ints_of);
    ASSERT_TRUE(std::holds_alternative<Annotated::Error>(r));
    EXPECT_EQ(std::get<Annotated::Error>(r).sexp.get_range().start_pos, (Annotated::pos{3, 3, 18}));
}

TEST_F(LoadConv, AllValuesReportTheLastFailure) {
    const std::string path = write("values", "1 x\n3 (y)\n");
    // Records each call of the converter. The two equal entries expected below are two calls on
    // (y); the values before it are not reached.
    std::vector<std::string> order;
    auto logged = [&](const t& s) {
        order.push_back(to_string_mach(s));
        return int_of(s);
    };
    try {
        load_sexps_conv_exn(path, logged);
        FAIL() << "no exception";
    } catch (const Conv::Of_sexp_error& e) {
        EXPECT_EQ(e.sexp(), list({atom("y")}));
        try {
            std::rethrow_exception(e.inner());
        } catch (const Annotated::Conv_exn& c) {
            EXPECT_EQ(c.location(), path + ":2:2");
        }
    }
    // The converter runs from the last value to the first, and stops at the first failure.
    EXPECT_EQ(order, (std::vector<std::string>{"(y)", "(y)"}));

    // Here each value gets its own result, in file order, so a failure does not hide the values
    // around it.
    auto results = load_sexps_conv(path, int_of);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(std::get<Annotated::Result<int64_t>>(results[0]).value, 1);
    EXPECT_EQ(std::get<Annotated::Error>(results[1]).sexp.get_range().start_pos.col, 2);
    EXPECT_EQ(std::get<Annotated::Result<int64_t>>(results[2]).value, 3);
    EXPECT_TRUE(std::holds_alternative<Annotated::Error>(results[3]));
    EXPECT_EQ(load_sexps_conv_exn(write("fine", "1 2 3\n"), int_of),
              (std::vector<int64_t>{1, 2, 3}));
}

TEST(OfStringConv, LocatesOrReportsTheRejectedNode) {
    auto r = of_string_conv("(1\n 2 z)", ints_of);
    ASSERT_TRUE(std::holds_alternative<Annotated::Error>(r));
    EXPECT_EQ(std::get<Annotated::Error>(r).sexp.get_range().start_pos, (Annotated::pos{2, 3, 6}));
    auto b = of_bigstring_conv(Bigstring::of_string("(1 2)"), ints_of);
    EXPECT_EQ(std::get<Annotated::Result<std::vector<int64_t>>>(b).value,
              (std::vector<int64_t>{1, 2}));
    try {
        of_string_conv_exn("(1 z)", ints_of);
        FAIL() << "no exception";
    } catch (const Of_string_conv_exn::E& e) {
        EXPECT_EQ(e.sexp(), of_string("(1 z)"));
        // Identity, not equality, is checked: the reported part is the very node inside the
        // reported whole.
        EXPECT_TRUE(e.sub_sexp().same_node(e.sexp().items()[1]));
        // Only the first 46 characters are compared, enough to fix the exception's name and the
        // start of its first field.
        EXPECT_EQ(to_string_mach(Conv::sexp_of_exn(e)).substr(0, 46),
                  "(Parenlib.Sexp.Of_string_conv_exn.E((exc(Failu");
    }
    // A node the annotated tree does not contain: the converter's own error propagates, caught
    // under this module's name for it.
    auto foreign = [](const t&) -> int {
        // The atom q is made on the spot, so it is no node of the value that was read and no
        // position can be given for it.
        throw Conv::Of_sexp_error(std::make_exception_ptr(Failure("no")), atom("q"));
    };
    EXPECT_THROW(of_string_conv("(a)", foreign), Of_sexp_error);
    // Other exceptions propagate without a second read.
    int calls = 0;
    auto other = [&](const t&) -> int {
        ++calls;
        throw Not_found();
    };
    EXPECT_THROW(of_string_conv("(a)", other), Not_found);
    EXPECT_EQ(calls, 1);
}

TEST(ParseError, RendersItsSixFields) {
    try {
        parse_str(")");
        FAIL() << "no exception";
    } catch (const Parse_error& e) {
        EXPECT_EQ(to_string_mach(Conv::sexp_of_exn(e)),
                  "(Parenlib.Sexp.Parse_error((location parse)(err_msg\"unexpected character: "
                  "')'\")(text_line 1)(text_char 0)(global_offset 0)(buf_pos 0)))");
    }
}

TEST(Search, PhysicalPathsAndSubstitution) {
    const t s = of_string("((a) b)");
    // This is a reference into s, since the search compares nodes by identity; the freshly made
    // atom b below is equal yet not found.
    const t& b = s.items()[1];
    EXPECT_EQ(search_physical(s, b), (std::optional<path>{{1}}));
    EXPECT_EQ(search_physical(s, s.items()[0].items()[0]), (std::optional<path>{{0, 0}}));
    EXPECT_EQ(search_physical(s, atom("b")), std::nullopt);
    EXPECT_EQ(search_physical(s, s), (std::optional<path>{path{}}));
    const t z = atom("z");
    EXPECT_TRUE(subst_found(s, z, {}).same_node(z));
    const t replaced = subst_found(s, z, {0, 0});
    EXPECT_EQ(to_string_mach(replaced), "((z)b)");
    EXPECT_TRUE(replaced.items()[1].same_node(b));
    EXPECT_EQ(to_string_mach(s), "((a)b)");
    // Step 1 reaches the atom b, and step 0 then asks for an element of it.
    EXPECT_EQ(outcome([&] {
                  return to_string_mach(subst_found(s, z, {1, 0}));
              }),
              "Failure Parenlib.Sexp.subst_found: atom when position requested");
    EXPECT_EQ(outcome([&] { return to_string_mach(subst_found(s, z, {2})); }),
              "Failure Parenlib.Sexp.subst_found: short list when position requested");
}

using Save = Files;

TEST_F(Save, WritesTheFormsAndReplacesTheTarget) {
    const std::string path = dir_ + "/out.sexp";
    const t s = of_string("(a \"b c\")");
    save_hum(path, s);
    EXPECT_EQ(read(path), "(a \"b c\")\n");
    save_mach(path, s);
    EXPECT_EQ(read(path), "(a\"b c\")");
    // The new text is shorter than the old, so anything left over from the previous content would
    // show at the end.
    save_hum(path, atom("x"));
    EXPECT_EQ(read(path), "x\n");
    save_sexps_mach(path, {s, atom("y")});
    EXPECT_EQ(read(path), "(a\"b c\")\ny\n");
    save_sexps_hum(path, {s, atom("y")}, {.perm = 0640});
    EXPECT_EQ(read(path), "(a \"b c\")\ny\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the target is left behind: no temporary file.
    EXPECT_EQ(load_sexps(path).size(), 2u);
    std::string listing = outcome([&] {
        std::string names;
        std::FILE* p = ::popen(("ls '" + dir_ + "'").c_str(), "r");
        char line[256];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            names += line;
        }
        ::pclose(p);
        return names;
    });
    EXPECT_EQ(listing, "out.sexp\n");
}

TEST_F(Save, MissingDirectoryFailsAndCreatesNothing) {
    const std::string path = dir_ + "/nowhere/out.sexp";
    const std::string got = outcome([&] {
        save_mach(path, atom("x"));
        return std::string("saved");
    });
    // The message names the temporary file, whose six hexadecimal digits vary, so only the text
    // before and after them is checked.
    EXPECT_EQ(got.rfind("Sys_error " + path, 0), 0u) << got;
    EXPECT_NE(got.find("tmp: No such file or directory"), std::string::npos) << got;
}

TEST_F(Files, ANameHoldingANulNamesNoFile) {
    const std::string victim = write("victim", "(precious)");
    // The explicit length 5 keeps the NUL and the four characters after it; built from the bare
    // literal, the suffix would be empty. Cut at the NUL, the whole name would mean the victim
    // file.
    const std::string name = victim + std::string("\0.txt", 5);
    const std::string missing = "Sys_error " + name + ": No such file or directory";
    EXPECT_EQ(outcome([&] {
                  save_mach(name, atom("x"));
                  return std::string("saved");
              }),
              missing);
    EXPECT_EQ(outcome([&] { return to_string_mach(load_sexp(name)); }), missing);
    EXPECT_EQ(read(victim), "(precious)");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace parenlib::Sexp
