/*
 * Checks the order-id counter and the file that carries it from one run to the next. The counter
 * is shared by the whole process, so tests that depend on its value set it first with
 * `unsafe_set_ctr`. The file tests run in a scratch directory, where they save, clear or damage
 * `oid_ctr.txt` and then look at what loading returns or raises. Loading must never quietly
 * restart from a low number when a file exists but gives no usable id, because ids could then be
 * reused.
 */
#include "domain/market/order_id.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/market/test/domain_scratch_dir.hpp"

namespace {

namespace Order_id = tolvar::Order_id;

// Returns the whole content, or an empty string when the file cannot be opened, so a missing file
// shows up as a text mismatch.
std::string order_id_file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OrderIdFile : public tolvar::test::Scratch_dir {
protected:
    std::string counter_path() const { return path("oid_ctr.txt"); }
    // The text a user sees when the file holds no id. It includes the full path, so it has to be
    // built per test from the scratch directory.
    std::string repair_message() const {
        return "No initial order id. If there is no chance that orders have been sent, you can "
               "remove " +
               counter_path() +
               ".  Otherwise, edit the file to put in an order id higher than any used so far.";
    }
};

// `create` advances the counter and returns the new value. After 1 and 2, adding 10 gives 12 and
// the next id is 13; taking off 20 gives -7 and the next id is -6, so negative ids are possible.
TEST(OrderId, Counter) {
    Order_id::unsafe_set_ctr(0);
    EXPECT_EQ(Order_id::create(), 1);
    EXPECT_EQ(Order_id::create(), 2);
    Order_id::incr_ctr(10);
    EXPECT_EQ(Order_id::create(), 13);
    Order_id::incr_ctr(-20);
    EXPECT_EQ(Order_id::create(), -6);
}

TEST(OrderId, FormsAreTheIntegers) {
    for (int64_t n : {0, 17, -3}) {
        // S-expression, string and binary forms are those of a plain integer; only the printer
        // adds the `oid:` prefix, so its output is not the stored form.
        EXPECT_EQ(Order_id::sexp_of_t(n), plinth::Int::sexp_of_t(n));
        EXPECT_EQ(Order_id::to_string(n), plinth::Int::to_string(n));
        EXPECT_EQ(bin_test::dump<wirepack::Binable::S<Order_id::t>>(n),
                  bin_test::dump<wirepack::Binable::S<int64_t>>(n));
    }
    std::ostringstream out;
    Order_id::pp(out, 0);
    out << " ";
    Order_id::pp(out, -4);
    EXPECT_EQ(out.str(), "oid:0 oid:-4");
}

TEST_F(OrderIdFile, MissingFileLoadsZeroAndCreatesNothing) {
    // A missing file means a fresh start at 0, and loading must not create the file as a side
    // effect.
    EXPECT_EQ(Order_id::load_ctr(dir()), 0);
    EXPECT_TRUE(entries().empty());
}

TEST_F(OrderIdFile, SaveAndLoad) {
    Order_id::unsafe_set_ctr(41);
    Order_id::save_ctr(dir());
    EXPECT_EQ(order_id_file_text(counter_path()), "(41)\n");
    // A trailing slash on the directory is accepted and leads to the same file.
    EXPECT_EQ(Order_id::load_ctr(dir() + "/"), 41);
    EXPECT_EQ(Order_id::create(), 42);
    // The directory holds nothing but the counter file, so saving left no helper file behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"oid_ctr.txt"});
}

TEST_F(OrderIdFile, ClearedFileStopsLoading) {
    // Clearing writes an empty option instead of deleting the file. That keeps it distinct from a
    // missing file, which would load as 0.
    Order_id::clear_saved_ctr(dir());
    EXPECT_EQ(order_id_file_text(counter_path()), "()\n");
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Order_id::load_ctr(dir()); }),
              repair_message());
}

TEST_F(OrderIdFile, OtherOptionFormsAndBadFiles) {
    struct file_case {
        std::string text;
        std::string outcome;
    };
    // The long form `(some 5)` reads as well as the short `(5)`. The failures are an explicit
    // none, an empty file, two expressions in one file, and a value that is not a number.
    const std::vector<file_case> cases = {
        {"(some 5)\n", "5"},    {"none", "failure"}, {"", "failure"},
        {"(1) (2)", "failure"}, {"(x)", "failure"},
    };
    for (const file_case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the load. Opening it also truncates what the previous case wrote.
        std::ofstream(counter_path()) << c.text;
        std::string outcome;
        try {
            outcome = std::to_string(Order_id::load_ctr(dir()));
        } catch (const std::exception&) {
            outcome = "failure";
        }
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
}

// The counter never leaves the native int range, so what is saved loads back. Stepping past
// the top used to save "(4611686018427387904)", which the next start could not load.
TEST_F(OrderIdFile, CounterStaysInTheNativeIntRange) {
    // The native range is narrower than `int64_t`, with 4611686018427387903 (2^62 - 1) at the top,
    // so `max + 1` and `min - 1` below can be written without overflow.
    constexpr int64_t max = plinth::Int::max_value;
    constexpr int64_t min = plinth::Int::min_value;
    constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();
    constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();
    const auto create = [] { (void)Order_id::create(); };
    // The inner lambda copies `n`, because it is stored in a row and runs after this call has
    // returned.
    const auto incr = [](int64_t n) { return [n] { Order_id::incr_ctr(n); }; };
    const auto set = [](int64_t n) { return [n] { Order_id::unsafe_set_ctr(n); }; };
    const auto refused = [](const std::string& what) {
        return "Order_id." + what + " is outside the native int range";
    };
    struct row {
        int64_t start;
        std::function<void()> op;
        std::string message;  // empty when the step is taken
        // The expected counter once the step has run; for a refused step it equals `start`.
        int64_t after;
    };
    // The large steps test the range check itself. From `min`, adding the largest `int64_t` lands
    // exactly on `max` and is allowed; from `max`, adding the smallest gives -4611686018427387905,
    // one below `min`, and is refused.
    const std::vector<row> rows = {
        {max - 1, create, "", max},
        {max, create, refused("create: order-id counter 4611686018427387903 plus 1"), max},
        {max - 5, incr(5), "", max},
        {max, incr(1), refused("incr_ctr: order-id counter 4611686018427387903 plus 1"), max},
        {min + 1, incr(-1), "", min},
        {min, incr(-1), refused("incr_ctr: order-id counter -4611686018427387904 plus -1"), min},
        {min, incr(i64_max), "", max},
        {0, incr(i64_max), refused("incr_ctr: order-id counter 0 plus 9223372036854775807"), 0},
        {max, incr(i64_min),
         refused("incr_ctr: order-id counter 4611686018427387903 plus -9223372036854775808"), max},
        {7, set(max + 1), refused("unsafe_set_ctr: order-id counter 4611686018427387904"), 7},
        {7, set(min - 1), refused("unsafe_set_ctr: order-id counter -4611686018427387905"), 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "start " << r.start << " after " << r.after);
        Order_id::unsafe_set_ctr(r.start);
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(r.op),
                  r.message.empty() ? "no exception" : r.message);
        // Saving and loading shows two things at once: the counter has the expected value, and
        // that value is one the loader accepts.
        Order_id::save_ctr(dir());
        EXPECT_EQ(Order_id::load_ctr(dir()), r.after);
    }
}

TEST_F(OrderIdFile, UnableToAccess) {
    // A link that points to itself cannot be resolved, which is a different failure from a file
    // that is not there. Loading must raise here and not fall back to 0.
    std::filesystem::create_symlink(counter_path(), counter_path());
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Order_id::load_ctr(dir()); }),
              "unable to access " + counter_path());
}

TEST_F(OrderIdFile, FailedSaveLeavesTheTargetAndNoTemporary) {
    // A directory in the file's place makes the save fail; afterwards it must still be there, with
    // no temporary file beside it.
    std::filesystem::create_directory(counter_path());
    Order_id::unsafe_set_ctr(7);
    EXPECT_ANY_THROW(Order_id::save_ctr(dir()));
    EXPECT_TRUE(std::filesystem::is_directory(counter_path()));
    EXPECT_EQ(entries(), std::vector<std::string>{"oid_ctr.txt"});
    // A missing directory fails too, and an empty path before any file is touched.
    EXPECT_ANY_THROW(Order_id::save_ctr(path("missing")));
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Order_id::save_ctr(""); }),
              "Filename.concat called with an empty string as its first argument (second "
              "argument: oid_ctr.txt)");
}

TEST_F(OrderIdFile, ModeFollowsTheMask) {
    struct mask_case {
        mode_t mask;
        mode_t mode;
    };
    for (const mask_case& c : {mask_case{022, 0644}, mask_case{077, 0600}}) {
        // The mask belongs to the whole process, so it is put back straight after the save, before
        // an assertion can leave the test.
        const mode_t old = umask(c.mask);
        Order_id::save_ctr(dir());
        umask(old);
        struct stat st {};
        ASSERT_EQ(stat(counter_path().c_str(), &st), 0);
        // The modes match 0666 with the mask bits removed: 022 gives 0644 and 077 gives 0600. The
        // second save meets the 0644 file of the first, so the mode must come from the current
        // mask and not from the old file.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << c.mask;
    }
}

}  // namespace
