/*
 * Checks how the user and group ids are taken from a process status text and how the resulting
 * record is written and read as an S-expression. Parsing outcomes are reduced to the record's form
 * or the name of the exception, so one table covers both. The ids_form text serves the parsing
 * cases and the direct form check.
 */
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_status_test {

namespace Status = plinth_extended::Procfs::Process::Status;
using procfs_test::mach;

// The record's form, or the kind of failure (the scanner's texts are its own).
std::string status_outcome(const std::string& text) {
    // Other exception types are not caught, so they fail the test instead of being mistaken for an
    // expected outcome.
    try {
        return mach(Status::sexp_of_t(Status::of_string(text)));
    } catch (const parenlib::Scanf::Scan_failure&) {
        return "Scan_failure";
    } catch (const parenlib::End_of_file&) {
        return "End_of_file";
    } catch (const parenlib::Not_found&) {
        return "Not_found";
    }
}

// All eight ids differ, so two swapped fields would show.
const char* const ids_form = "((uid 1000)(euid 1001)(suid 1002)(fsuid 1003)(gid 100)(egid 101)"
                             "(sgid 102)(fsgid 103))";

TEST(ProcfsStatus, OfString) {
    const std::string uid = "Uid:\t1000\t1001\t1002\t1003\n";
    const std::string gid = "Gid:\t100\t101\t102\t103\n";
    struct status_case {
        std::string name;
        std::string text;
        std::string expected;
    };
    // The labels must match exactly at the start of a line, but their lines may come in either
    // order. The numbers are then taken as one run of eight: with five on the Uid line, the fifth
    // becomes gid. With three, the first group id fills fsuid and the run ends one short, hence
    // End_of_file.
    const std::vector<status_case> cases = {
        {"kernel's form", "Name:\tbash\nUmask:\t0022\n" + uid + gid + "FDSize:\t256\n", ids_form},
        {"Gid first", gid + "Other: 1 2\n" + uid, ids_form},
        {"first Uid counts", uid + "Uid:\t1 2 3 4\n" + gid, ids_form},
        {"no Gid", uid, "Not_found"},
        {"no Uid", gid, "Not_found"},
        {"blank before the colon", "Uid :\t1 2 3 4\n" + gid, "Not_found"},
        {"blank before the key", " Uid:\t1 2 3 4\n" + gid, "Not_found"},
        {"lower-case key", "uid:\t1 2 3 4\n" + gid, "Not_found"},
        {"three ids", "Uid:\t1000\t1001\t1002\n" + gid, "End_of_file"},
        {"a letter", "Uid:\t1000\t1001\tx\t1003\n" + gid, "Scan_failure"},
        {"signs", "Uid:\t-1 +2 3 4\nGid:\t5 6 7 8",
         "((uid -1)(euid 2)(suid 3)(fsuid 4)(gid 5)"
         "(egid 6)(sgid 7)(fsgid 8))"},
        {"ids across the line boundary", "Uid:\t1 2 3 4 5\nGid:\t6 7 8",
         "((uid 1)(euid 2)(suid 3)(fsuid 4)(gid 5)(egid 6)(sgid 7)(fsgid 8))"},
        {"crlf", "Uid:\t1000\t1001\t1002\t1003\r\nGid:\t100\t101\t102\t103\r\n", ids_form},
    };
    for (const status_case& c : cases) {
        EXPECT_EQ(status_outcome(c.text), c.expected) << c.name;
    }
}

TEST(ProcfsStatus, Forms) {
    const Status::t s = {1000, 1001, 1002, 1003, 100, 101, 102, 103};
    EXPECT_EQ(mach(Status::sexp_of_t(s)), ids_form);
    EXPECT_EQ(Status::t_of_sexp(Status::sexp_of_t(s)), s);
    // The one pair present is valid, so the failure lists the other seven fields, in field order.
    const parenlib::Sexp::t missing = parenlib::Sexp::of_string("((uid 1))");
    EXPECT_EQ(procfs_test::raised_text([&] { Status::t_of_sexp(missing); }, missing),
              "Of_sexp_error (Failure\"procfs.Process.Status.t_of_sexp: the following record "
              "elements were undefined: euid suid fsuid gid egid sgid fsgid\") on <input>");
}

}  // namespace procfs_status_test
