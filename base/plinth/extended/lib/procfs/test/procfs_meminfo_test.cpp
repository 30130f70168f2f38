/*
 * Checks how a meminfo file becomes a record of byte counts, and which message comes out when it
 * cannot. The helpers build a text of 1 kB lines, write it under a scratch root, load it and
 * return one field in machine form or the text of the exception, so a table of cases can compare
 * plain strings. The remaining tests cover the round trip through the s-expression form, the order
 * of the field names, and the difference between the optional reader and the raising one when the
 * file is absent.
 */
#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_meminfo_test {

namespace Procfs = plinth_extended::Procfs;
namespace Meminfo = plinth_extended::Procfs::Meminfo;
using procfs_kernel_files::scratch_root;
using procfs_test::mach;
using procfs_test::raised_text;

// Every one of the 22 keys, 1 kB each, but for `except`.
std::string meminfo_all_but(const std::vector<std::string>& except) {
    // VmallocChunk stands last here and its field is also the last of the record, as the field
    // name test confirms. A key added to the record has to be added here too, or the cases would
    // fail for want of it.
    const std::vector<std::string> keys = {
        "MemTotal",     "MemFree",      "Buffers",     "Cached",       "SwapCached", "Active",
        "Inactive",     "SwapTotal",    "SwapFree",    "Dirty",        "Writeback",  "AnonPages",
        "Mapped",       "Slab",         "PageTables",  "NFS_Unstable", "Bounce",     "CommitLimit",
        "Committed_AS", "VmallocTotal", "VmallocUsed", "VmallocChunk"};
    std::string text;
    for (const std::string& k : keys) {
        if (std::find(except.begin(), except.end(), k) == except.end()) {
            text += k + ": 1 kB\n";
        }
    }
    return text;
}

// The loaded field `field` of the file `text`, or the failure.
std::string meminfo_field(const std::string& text, const std::string& field) {
    // Goes through the s-expression form so that the field can be chosen by its name at run time.
    // A misspelt field matches nothing and gives an empty string, which no case expects.
    const scratch_root root("meminfo");
    root.with("meminfo", text);
    std::string out;
    // raised_text runs the callback and returns "no exception" when it finishes, so that exact
    // text is what separates a loaded value from a failure.
    const std::string failure = raised_text([&] {
        const parenlib::Sexp::t form = Meminfo::sexp_of_t(Meminfo::detail::load_exn(root.path()));
        for (const parenlib::Sexp::t& p : form.items()) {
            if (p.items()[0].text() == field) {
                out = mach(p.items()[1]);
            }
        }
    });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsMeminfo, Lines) {
    // MemTotal and Dirty are left out so that a case can supply its own lines for them. If they
    // stayed in, a second MemTotal line after the one under test would replace its value.
    const std::string rest = meminfo_all_but({"MemTotal", "Dirty"});
    const std::string dirty = "Dirty: 1 kB\n";
    const std::string total = "MemTotal: 1 kB\n";
    struct meminfo_case {
        std::string name;
        std::string text;
        std::string field;
        std::string expected;
    };
    // Values are scaled by 1024: 16 kB gives 16384, and 18446744073709551616 kB, which is 2^64,
    // gives 2^74 without wrapping. Lines that are not a value and the exact unit kB are skipped,
    // so "8 KB" ends as a missing MemTotal rather than a unit error. A value with the right unit
    // is converted even under an unknown key, which is why "Foo: 12x kB" fails the load. With
    // several keys missing, the one whose field comes latest is named: Bounce rather than
    // MemTotal.
    const std::vector<meminfo_case> cases = {
        {"the kernel's line", "MemTotal:       16 kB\n" + dirty + rest, "mem_total", "16384"},
        {"no blank after the colon", "MemTotal:16 kB\n" + dirty + rest, "mem_total", "16384"},
        {"a tab after the colon", "MemTotal:\t64 kB\n" + dirty + rest, "mem_total", "65536"},
        {"a tab before the unit: one piece, skipped", "MemTotal: 64\tkB\n" + dirty + rest,
         "mem_total", "(Failure\"meminfo_exn: cannot extract field MemTotal\")"},
        {"no unit, blank lines, four pieces ignored",
         "HugePages_Total:       0\n\nMemTotal: 2 3 kB\n" + total + dirty + rest, "mem_total",
         "1024"},
        {"KB is another unit", "MemTotal: 8 KB\n" + dirty + rest, "mem_total",
         "(Failure\"meminfo_exn: cannot extract field MemTotal\")"},
        {"kb is another unit", "MemTotal: 8 kb\n" + dirty + rest, "mem_total",
         "(Failure\"meminfo_exn: cannot extract field MemTotal\")"},
        {"mB is another unit", "MemTotal: 8 mB\n" + dirty + rest, "mem_total",
         "(Failure\"meminfo_exn: cannot extract field MemTotal\")"},
        {"the last line of a key wins", "MemTotal: 8 kB\n" + rest + dirty + "MemTotal: 2 kB\n",
         "mem_total", "2048"},
        {"keys beyond the 22 read", "Active(anon): 104 kB\n" + total + dirty + rest, "mem_total",
         "1024"},
        {"a bad value under any key", total + dirty + rest + "Foo: 12x kB\n", "mem_total",
         "(Failure\"invalid digit\")"},
        {"a sign alone", total + "Dirty: - kB\n" + rest, "dirty",
         "(Failure sys_big_int_of_string)"},
        {"negative", total + "Dirty: -5 kB\n" + rest, "dirty", "-5120"},
        {"plus", total + "Dirty: +5 kB\n" + rest, "dirty", "5120"},
        {"leading zeros", total + "Dirty: 005 kB\n" + rest, "dirty", "5120"},
        {"beyond 64 bits", total + "Dirty: 18446744073709551616 kB\n" + rest, "dirty",
         "18889465931478580854784"},
        {"empty file", "", "mem_total",
         "(Failure\"meminfo_exn: cannot extract field VmallocChunk\")"},
        {"the missing key of the latest field named", meminfo_all_but({"MemTotal", "Bounce"}),
         "mem_total", "(Failure\"meminfo_exn: cannot extract field Bounce\")"},
        {"crlf", "MemTotal: 3 kB\r\n" + dirty + rest, "mem_total", "3072"},
    };
    // meminfo_field makes its own scratch root per call, so a case does not depend on the text
    // written by the one before it.
    for (const meminfo_case& c : cases) {
        EXPECT_EQ(meminfo_field(c.text, c.field), c.expected) << c.name;
    }
}

TEST(ProcfsMeminfo, FormsAndFields) {
    const scratch_root root("meminfo_forms");
    root.with("meminfo", procfs_kernel_files::meminfo);
    const Meminfo::t m = Meminfo::detail::load_exn(root.path());
    EXPECT_EQ(mach(Meminfo::sexp_of_t(m)), procfs_kernel_files::meminfo_form);
    // Reading the form back must give an equal record, so the writer and the reader have to agree
    // on field names and number format.
    EXPECT_EQ(Meminfo::t_of_sexp(Meminfo::sexp_of_t(m)), m);
    EXPECT_EQ(Meminfo::Fields::field_names().size(), 22U);
    // The last name fixes the end of the field order, which the empty file case above relies on
    // when it expects VmallocChunk to be reported.
    EXPECT_EQ(Meminfo::Fields::field_names().back(), "vmalloc_chunk");

    // With just mem_total given, the conversion reports the other 21 fields together, in field
    // order, unlike the file loader, which stops at one key. The form is also handed to
    // raised_text, and the expected text refers to it as <input>.
    const parenlib::Sexp::t one = parenlib::Sexp::of_string("((mem_total 1))");
    EXPECT_EQ(raised_text([&] { Meminfo::t_of_sexp(one); }, one),
              "Of_sexp_error (Failure\"procfs.Meminfo.t_of_sexp: the following record elements "
              "were undefined: mem_free buffers cached swap_cached active inactive swap_total "
              "swap_free dirty writeback anon_pages mapped slab page_tables nfs_unstable bounce "
              "commit_limit committed_as vmalloc_total vmalloc_used vmalloc_chunk\") on <input>");
}

TEST(ProcfsMeminfo, NoFile) {
    const scratch_root root("meminfo_none");
    // The optional reader turns the missing file into nullopt, while load_exn on the same root
    // lets the system error out with the full path.
    EXPECT_EQ(Procfs::detail::meminfo(root.path()), std::nullopt);
    EXPECT_EQ(raised_text([&] { Meminfo::detail::load_exn(root.path()); }),
              "(Sys_error\"" + root.path() + "/meminfo: No such file or directory\")");
    // Adding the file to the same root makes the reader succeed, which shows that the earlier
    // nullopt came from the missing file and that the absence is not remembered.
    root.with("meminfo", procfs_kernel_files::meminfo);
    EXPECT_NE(Procfs::detail::meminfo(root.path()), std::nullopt);
}

}  // namespace procfs_meminfo_test
