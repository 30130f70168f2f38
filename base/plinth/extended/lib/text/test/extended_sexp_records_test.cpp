/*
 * Checks helpers that wrap a record's own s-expression reader and writer. They let a reader ignore
 * unknown fields, keep a chosen set of fields, turn a list of records into a table with one header
 * row, write optional fields explicitly, or load a file and leave a sample when it is missing. The
 * tests share the host record, whose limit field is optional. Failures are compared by their
 * printed form, and conversion failures also by the node they point at, since the wrappers build
 * new lists but must report the caller's input.
 */
#include "base/plinth/extended/lib/text/extended_sexp_records.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace extended_sexp_records_test {

namespace Es = plinth_extended::Extended_sexp;
using sexp = parenlib::Sexp::t;

struct host {
    std::string name;
    int64_t port = 0;
    std::optional<int64_t> limit;
    bool operator==(const host&) const = default;
};
// The name given here begins the reader's messages, as in
// "extended_sexp_records_test.host_of_sexp: ...", so changing it changes expected strings below.
// With sexp_option an empty limit is left out of the output, and a present one is written as a
// bare value.
constexpr auto describe(parenlib::tag<host>) {
    return parenlib::record<host>(
        "extended_sexp_records_test.host", parenlib::field("name", &host::name),
        parenlib::field("port", &host::port), parenlib::field("limit", &host::limit).sexp_option());
}
host host_of_sexp(const sexp& s) {
    return parenlib::derived_of_sexp<host>(s);
}
sexp sexp_of_host(const host& h) {
    return parenlib::derived_sexp_of(h);
}

sexp parse(const char* text) {
    return parenlib::Sexp::of_string(text);
}
std::string mach(const sexp& s) {
    return parenlib::Sexp::to_string_mach(s);
}
// The form of whatever `f` raises; a conversion failure shows its inner exception and
// whether it points at `at`.
template <typename F>
std::string raised(F&& f, const std::optional<sexp>& at = std::nullopt) {
    // An empty result means that nothing was raised, which is why some tests merely compare with
    // "".
    try {
        f();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        std::string out = mach(parenlib::Conv::sexp_of_exn(e.inner()));
        // This compares node identity, not content, so an equal copy of the input still counts as
        // elsewhere.
        return at && !e.sexp().same_node(*at) ? out + " elsewhere" : out;
    } catch (...) {
        return mach(parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "";
}

TEST(ExtendedSexpRecords, AllowingExtraFields) {
    const sexp s = parse("((name a) (port 1) (other x))");
    EXPECT_EQ(Es::of_sexp_allow_extra_fields(host_of_sexp, s), (host{"a", 1, std::nullopt}));
    // The leniency lasts for the wrapped call alone: the same reader refuses the same input
    // directly afterwards.
    EXPECT_NE(raised([&] { (void)host_of_sexp(s); }), "");
    // Restored also when the reader fails.
    EXPECT_NE(raised([&] { (void)Es::of_sexp_allow_extra_fields(host_of_sexp, parse("x")); }), "");
    EXPECT_NE(raised([&] { (void)host_of_sexp(s); }), "");
}

TEST(ExtendedSexpRecords, FilteringRecords) {
    const std::vector<std::string> keep = {"name", "port"};
    // The field x is dropped before the reader runs; left in, it would be refused as an extra
    // field.
    EXPECT_EQ(Es::filter_record(host_of_sexp, keep, parse("((name a) (x (1 2 3)) (port 2))")),
              (host{"a", 2, std::nullopt}));
    struct filter_case {
        const char* input;
        const char* form;
    };
    const std::vector<filter_case> cases = {
        {"a", "extended_sexp.Not_a_list_of_fields"},
        {"((other 1))", "extended_sexp.No_matching_fields"},
        {"((name a) (port 1) b)", "(extended_sexp.Invalid_field b)"},
        {"((name a) (port 1) ())", "(extended_sexp.Invalid_field())"},
        // The reader's own failure on the built list points at the caller's record.
        {"((name a))",
         "(Failure\"extended_sexp_records_test.host_of_sexp: the following record elements were "
         "undefined: port\")"},
    };
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.input);
        const sexp input = parse(c.input);
        // Passing the input as the expected node would add " elsewhere" to the form if a
        // conversion failure pointed at the filtered list instead of the caller's record.
        EXPECT_EQ(raised([&] { (void)Es::filter_record(host_of_sexp, keep, input); }, input),
                  c.form);
    }
    // A failure inside a kept value keeps pointing at that value.
    const sexp bad = parse("((name a) (port x))");
    try {
        (void)Es::filter_record(host_of_sexp, keep, bad);
        ADD_FAILURE();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // items()[1] is the field (port x) and its items()[1] the atom x, the very node of the
        // parsed input.
        EXPECT_TRUE(e.sexp().same_node(bad.items()[1].items()[1]));
    }
}

TEST(ExtendedSexpRecords, Tables) {
    const std::vector<host> hosts = {{"alpha", 80, std::nullopt}, {"beta", 81, 5}};
    const sexp table = Es::Records_table::sexp_of_t(sexp_of_host, hosts);
    // The first record sets the header. The host alpha has no limit and writes no such field, so
    // beta's limit of 5 is lost without an error, and reading the table back gives beta no limit.
    EXPECT_EQ(mach(table), "((name port)(alpha 80)(beta 81))");
    EXPECT_EQ(mach(Es::Records_table::sexp_of_t(sexp_of_host, std::vector<host>{})), "()");
    EXPECT_EQ(Es::Records_table::t_of_sexp(host_of_sexp, table),
              (std::vector<host>{{"alpha", 80, std::nullopt}, {"beta", 81, std::nullopt}}));
    EXPECT_TRUE(Es::Records_table::t_of_sexp(host_of_sexp, parse("()")).empty());
    EXPECT_TRUE(Es::Records_table::t_of_sexp(host_of_sexp, parse("(())")).empty());

    // In the opposite order the header includes limit, and beta, which does not write that field,
    // is refused.
    const std::vector<host> missing = {{"alpha", 80, 1}, {"beta", 81, std::nullopt}};
    EXPECT_EQ(raised([&] { (void)Es::Records_table::sexp_of_t(sexp_of_host, missing); }),
              "(extended_sexp.Records_table.Record_sexp_missing_field((name beta)(port 81))limit)");
    // This writer returns a list of atoms instead of name and value pairs, so no header can be
    // taken from it.
    EXPECT_EQ(raised([&] {
                  (void)Es::Records_table::sexp_of_t([](int64_t) { return parse("(a b)"); },
                                                     std::vector<int64_t>{1});
              }),
              "(extended_sexp.Records_table.Invalid_record_sexp(a b))");

    struct read_case {
        const char* input;
        const char* form;
    };
    // A short row fails on the count, two names against one value. A table or row that is an atom
    // is refused as a table, and a header without port fails in the record reader.
    const std::vector<read_case> cases = {
        {"((name port) (a 1) (b))",
         "(Invalid_argument\"length mismatch in rev_map2_exn: 2 <> 1 \")"},
        {"((name port) 1)", "extended_sexp.Records_table.Invalid_table_sexp"},
        {"x", "extended_sexp.Records_table.Invalid_table_sexp"},
        {"((name) (a))",
         "(Failure\"extended_sexp_records_test.host_of_sexp: the following record elements were "
         "undefined: port\")"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.input);
        const sexp input = parse(c.input);
        EXPECT_EQ(raised([&] { (void)Es::Records_table::t_of_sexp(host_of_sexp, input); }, input),
                  c.form);
    }
}

// Supplies the static members that Make_explicit_sexp_option is instantiated with: the field names
// to treat as explicit options, and the plain conversions that it wraps.
struct explicit_host {
    static inline const std::vector<std::string> explicit_sexp_option_fields = {"limit"};
    static host t_of_sexp(const sexp& s) { return host_of_sexp(s); }
    static sexp sexp_of_t(const host& h) { return sexp_of_host(h); }
};
using Explicit = Es::Make_explicit_sexp_option<explicit_host>;

TEST(ExtendedSexpRecords, ExplicitOptions) {
    // An explicit option is written first, as () when empty and as a one-element list when set.
    // Reading accepts it at another position too, as the third check below this one group shows.
    EXPECT_EQ(mach(Explicit::sexp_of_t(host{"a", 1, std::nullopt})), "((limit())(name a)(port 1))");
    EXPECT_EQ(mach(Explicit::sexp_of_t(host{"a", 1, 5})), "((limit(5))(name a)(port 1))");
    EXPECT_EQ(Explicit::t_of_sexp(parse("((limit ()) (name a) (port 1))")),
              (host{"a", 1, std::nullopt}));
    EXPECT_EQ(Explicit::t_of_sexp(parse("((name a) (limit (5)) (port 1))")), (host{"a", 1, 5}));
    // A bare 5 is the form of the plain reader and is refused here; so is a list of two values.
    for (const char* bad : {"((limit 5) (name a) (port 1))", "((limit (5 6)) (name a) (port 1))"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(raised([&] { (void)Explicit::t_of_sexp(parse(bad)); }),
                  "(Failure\"Make_explicit_sexp_option failure\")");
    }
    // Other shapes go to the record reader unchanged.
    EXPECT_EQ(raised([&] { (void)Explicit::t_of_sexp(parse("((limit) (name a))")); }),
              "(Failure\"extended_sexp_records_test.host_of_sexp: extra fields: limit\")");
}

class ExtendedSexpSample : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing X characters in place, so the template has to be a
        // writable array.
        char dir[] = "/tmp/extended_sexp_sample_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        // The file goes first, because a directory must be empty before it can be removed.
        std::remove(file().c_str());
        std::remove(dir_.c_str());
    }
    std::string file() const { return dir_ + "/conf.sexp"; }
    std::string contents() const {
        std::ifstream in(file());
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    host load(const Es::sample_options& o = {}) {
        return Es::load_sexp_conv_exn_sample(file(), sexp_of_host, host_of_sexp,
                                             host{"sample", 1, std::nullopt}, o);
    }
    std::string dir_;
};

TEST_F(ExtendedSexpSample, AMissingFileGetsASampleAndTheProcessExits) {
    // The fast style forks from this point, so the child shares the directory made by SetUp. The
    // threadsafe style would run SetUp again in a new process and get another path, and the
    // message would not match.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(load(), testing::ExitedWithCode(1),
                "^No file found at " + file() + ". Writing a sample and exiting.\n$");
    // The child process wrote this file before exiting. The sample's empty limit is left out, as
    // in any output of the record writer.
    EXPECT_EQ(contents(), "((name sample) (port 1))\n");
    EXPECT_EQ(load(), (host{"sample", 1, std::nullopt}));
}

TEST_F(ExtendedSexpSample, RaisingInsteadOfExiting) {
    // The note replaces "and exiting" in the message. The sample is still written before the
    // failure is raised, so the load below finds it.
    EXPECT_EQ(raised([&] { (void)load({.action = Es::on_missing::Raise, .note = "x"}); }),
              "(Failure\"No file found at " + file() + ". Writing a sample x.\")");
    EXPECT_EQ(load(), (host{"sample", 1, std::nullopt}));
}

}  // namespace extended_sexp_records_test
