/*
 * Builds time zone files byte by byte, writes them to a temporary path and reads them back through
 * the zone loader. Each test starts from a small valid image and changes one or two fields, so a
 * result or error can be traced to that change. Covered are the chain of transitions, the regimes
 * chosen by default, the digest and size of the file, and malformed, short or oversized input. The
 * last test checks the binary forms of the zone records without any file.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/time/zone_bin.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using test::raised;

// A TZif image built field by field.
struct tzif {
    // Given as a character. Version '1' is written as a zero byte, which is how the format marks
    // its first version.
    char version = '2';
    std::vector<int64_t> times;
    // Entry i is the index into types that takes effect at times[i], so both vectors need the same
    // length for a well-formed file.
    std::vector<uint8_t> type_indexes;
    struct type {
        int32_t off;
        uint8_t dst;
        // A byte offset into chars, not a string number: 0 is EST and 4 is EDT, since EST and its
        // NUL take four bytes.
        uint8_t abbrv;
    };
    std::vector<type> types = {{-18000, 0, 0}, {-14400, 1, 4}};
    // The explicit length keeps the embedded NULs; building from the literal alone would stop
    // after EST.
    std::string chars = std::string("EST\0EDT\0", 8);
    // The value -1000 means that the real length is written. It cannot be -1, because a count of
    // -1 is itself a test case.
    int32_t charcnt_override = -1000;
    // Replaces the abbreviations in the 32-bit block only. When empty, both blocks share chars.
    std::string block4_chars_override;

    // Writes the low 32 bits, most significant byte first as the format requires. The cast to
    // unsigned keeps the two's complement pattern of negative offsets: -1 becomes four 0xff bytes.
    static void put32(std::string& out, int64_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            out += static_cast<char>((static_cast<uint64_t>(v) >> s) & 0xff);
        }
    }
    static void put64(std::string& out, int64_t v) {
        for (int s = 56; s >= 0; s -= 8) {
            out += static_cast<char>((static_cast<uint64_t>(v) >> s) & 0xff);
        }
    }
    // Twenty bytes: the magic, one version byte and fifteen reserved zeros. The six counts that
    // complete the 44-byte header are written by block.
    void header(std::string& out, char v) const {
        out += "TZif";
        out += v;
        out += std::string(15, '\0');
    }
    // The counts must come in the order the format fixes. The first three are zero because no UT
    // indicators, standard-time indicators or leap seconds follow; then come transitions, types
    // and abbreviation bytes. Only the transition times change width between the two blocks.
    void block(std::string& out, bool wide, const std::string& text) const {
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, static_cast<int64_t>(times.size()));
        put32(out, static_cast<int64_t>(types.size()));
        put32(out,
              charcnt_override != -1000 ? charcnt_override : static_cast<int64_t>(text.size()));
        for (int64_t t : times) {
            wide ? put64(out, t) : put32(out, t);
        }
        for (uint8_t i : type_indexes) {
            out += static_cast<char>(i);
        }
        for (const type& t : types) {
            put32(out, t.off);
            out += static_cast<char>(t.dst);
            out += static_cast<char>(t.abbrv);
        }
        out += text;
    }
    // A version 1 image is a single 32-bit block. Later versions repeat the header, add a 64-bit
    // block and end with a footer between two newlines.
    std::string bytes() const {
        std::string out;
        char v1 = version == '1' ? '\0' : version;
        header(out, v1);
        block(out, false, block4_chars_override.empty() ? chars : block4_chars_override);
        if (v1 != '\0') {
            header(out, version);
            block(out, true, chars);
            out += "\nEST5EDT,M3.2.0,M11.1.0\n";
        }
        return out;
    }
};

class ZoneFile : public testing::Test {
protected:
    // The path carries the test's name, so tests do not share files, while a second write in the
    // same test replaces the first. The temporary stream closes at the end of its statement, so
    // the bytes are on file before the path is read.
    std::string write(const std::string& bytes) {
        std::string path = testing::TempDir() + "zone_file_test_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    Zone::t read(const tzif& f) { return Zone::input_tz_file("Test/Zone", write(f.bytes())); }
    template <typename E>
    std::string read_error(const std::string& bytes) {
        std::string path = write(bytes);
        return raised<E>([&] { Zone::input_tz_file("Test/Zone", path); });
    }
};

TEST_F(ZoneFile, TransitionsChainTheirEndTimes) {
    for (char version : {'1', '2', '3', '4'}) {
        SCOPED_TRACE(version);
        tzif f;
        f.version = version;
        f.times = {100, 200, 300};
        f.type_indexes = {1, 0, 1};
        Zone::t z = read(f);
        const double inf = std::numeric_limits<double>::infinity();
        ASSERT_EQ(z->transitions.size(), 3u);
        // Each transition ends where the next one starts, and the last never ends. Index 1 selects
        // the daylight type and index 0 the standard one.
        EXPECT_EQ(z->transitions[0], (Zone::Transition::t{100, 200, {-14400, true, "EDT"}}));
        EXPECT_EQ(z->transitions[1], (Zone::Transition::t{200, 300, {-18000, false, "EST"}}));
        EXPECT_EQ(z->transitions[2], (Zone::Transition::t{300, inf, {-14400, true, "EDT"}}));
        EXPECT_EQ(z->default_local_time_type, (Zone::Regime::t{-18000, false, "EST"}));
        EXPECT_EQ(z->name, "Test/Zone");
        // Loaded long after the last transition: the last two are the likely ones.
        ASSERT_EQ(z->likely_transitions.size(), 2u);
        EXPECT_EQ(z->likely_transitions[0].start_time, 300);
        EXPECT_EQ(z->likely_transitions[1].start_time, 200);
        EXPECT_EQ(Zone::file_size(z), static_cast<int64_t>(f.bytes().size()));
    }
}

TEST_F(ZoneFile, LikelyTransitionsAroundTheLoadingMoment) {
    // The loader compares against its own later reading of the clock, so the times sit at least
    // 1000 seconds away to keep a slow run from crossing one.
    auto now = static_cast<int64_t>(Time_internal::now());
    tzif f;
    f.times = {now - 2000, now - 1000, now + 1000000, now + 2000000};
    f.type_indexes = {0, 1, 0, 1};
    Zone::t z = read(f);
    ASSERT_EQ(z->likely_transitions.size(), 3u);
    // The order is the transition in force, the next one, then the previous one.
    EXPECT_EQ(z->likely_transitions[0], z->transitions[1]);
    EXPECT_EQ(z->likely_transitions[1], z->transitions[2]);
    EXPECT_EQ(z->likely_transitions[2], z->transitions[0]);
    f.times = {now + 1000, now + 2000};
    f.type_indexes = {0, 1};
    // With every transition still ahead, none is in force, so there are no likely ones.
    EXPECT_TRUE(read(f)->likely_transitions.empty());
    f.times = {now - 1000};
    f.type_indexes = {1};
    EXPECT_EQ(read(f)->likely_transitions.size(), 1u);
}

TEST_F(ZoneFile, DefaultRegimeAndEmptyFiles) {
    tzif f;
    Zone::t z = read(f);
    EXPECT_TRUE(z->transitions.empty());
    EXPECT_TRUE(z->likely_transitions.empty());
    EXPECT_EQ(z->default_local_time_type.abbrv, "EST");
    // The default is the first type without daylight saving. If all of them have it, the first
    // type is used, whatever its abbreviation says.
    f.types = {{3600, 1, 0}, {7200, 1, 4}};
    EXPECT_EQ(read(f)->default_local_time_type.abbrv, "EST");
    f.types = {{3600, 1, 0}, {7200, 0, 4}};
    EXPECT_EQ(read(f)->default_local_time_type.abbrv, "EDT");
}

TEST_F(ZoneFile, DigestIdentifiesTheBytes) {
    tzif f;
    f.times = {100};
    f.type_indexes = {1};
    Zone::t a = read(f);
    Zone::t b = Zone::input_tz_file("Other", write(f.bytes()));
    // Both zones come from equal bytes under different names, so the file information must not
    // depend on the name.
    EXPECT_EQ(a->file_info, b->file_info);
    EXPECT_EQ(Zone::digest(a)->size(), 16u);
    // Moving one transition by a second must change the digest. The first zone is already loaded,
    // so overwriting its file does not affect it.
    f.times = {101};
    EXPECT_NE(Zone::digest(read(f)), Zone::digest(a));
    EXPECT_EQ(Zone::digest(Zone::utc()), std::nullopt);
}

TEST_F(ZoneFile, MalformedFilesNameTheFile) {
    using namespace std::string_literals;
    tzif f;
    f.times = {100};
    f.type_indexes = {1};
    tzif v5 = f;
    v5.version = '5';
    tzif no_nul = f;
    // The s suffix keeps the inner NUL, giving seven bytes with no NUL after EDT.
    no_nul.chars = "EST\0EDT"s;
    struct row {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const row rows[] = {
        {"magic", "TZxf" + f.bytes().substr(4), "magic characters TZif not present"},
        {"version", v5.bytes(), "version (5) is invalid"},
        {"terminator", no_nul.bytes(), "missing \0 terminating character in input_abbreviations"s},
    };
    // This must repeat the path that write builds from the test's name; renaming the test means
    // changing it here too.
    std::string path = testing::TempDir() + "zone_file_test_MalformedFilesNameTheFile";
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(read_error<Zone::Invalid_file_format>(r.bytes), path + " - " + r.message);
    }
}

TEST_F(ZoneFile, IndexFailures) {
    tzif f;
    f.times = {100};
    // There are two types, so 2 is the first index past the end.
    f.type_indexes = {2};
    EXPECT_EQ(read_error<parenlib::Invalid_argument>(f.bytes()), "index out of bounds");
    tzif none;
    // With no types there is not even a first one to fall back on for the default.
    none.types.clear();
    EXPECT_EQ(read_error<parenlib::Invalid_argument>(none.bytes()), "index out of bounds");
    tzif middle;
    // Offset 1 points at the S inside EST. Abbreviations are found only by their starting offset,
    // so this is not read as ST.
    middle.types = {{0, 0, 1}};
    EXPECT_EQ(read_error<parenlib::Not_found>(middle.bytes()), "Not_found");
    tzif negative;
    negative.charcnt_override = -1;
    EXPECT_EQ(read_error<parenlib::Not_found>(negative.bytes()), "Not_found");
}

TEST_F(ZoneFile, OnlyTheWideBlockMakesTheZoneButBothAreChecked) {
    tzif f;
    f.times = {100};
    f.type_indexes = {1};
    f.block4_chars_override = std::string("XXX\0YYY\0", 8);
    // The narrow block says YYY at offset 4 and the wide one EDT, so this shows which block the
    // zone came from.
    EXPECT_EQ(read(f)->transitions[0].regime.abbrv, "EDT");
    // The narrow block is still parsed in full, so its missing NUL fails the file although its
    // contents would be discarded.
    f.block4_chars_override = "XXX";
    EXPECT_NE(read_error<Zone::Invalid_file_format>(f.bytes()).find("missing"), std::string::npos);
}

TEST_F(ZoneFile, ShortAndMissingFiles) {
    tzif f;
    f.times = {100};
    f.type_indexes = {1};
    std::string bytes = f.bytes();
    // The header takes 44 bytes, the transition 4, its index 1 and the two types 12, or 61 in all.
    // Sixty bytes therefore end one byte short of the type table.
    EXPECT_EQ(read_error<parenlib::End_of_file>(bytes.substr(0, 60)), "End_of_file");
    EXPECT_EQ(
        raised<parenlib::Sys_error>([] { Zone::input_tz_file("x", "/nonexistent/zone/file"); }),
        "/nonexistent/zone/file: No such file or directory");
}

TEST_F(ZoneFile, EndlessAndOversizedFilesFailFast) {
    // Nothing past the magic is read from an endless file that lacks it.
    EXPECT_EQ(raised<Zone::Invalid_file_format>([] { Zone::input_tz_file("x", "/dev/zero"); }),
              "/dev/zero - magic characters TZif not present");
    tzif f;
    f.times = {100};
    f.type_indexes = {1};
    // The footer counts in the digest and size; a file that goes on past any footer fails.
    const std::string bytes = f.bytes();
    // The footer in the image is 24 bytes long, so this padding brings it to exactly 65536 bytes,
    // which must still be accepted.
    const std::string path = write(bytes + std::string(65536 - 24, 'x'));
    EXPECT_EQ(Zone::file_size(Zone::input_tz_file("Test/Zone", path)),
              static_cast<int64_t>(bytes.size() + 65536 - 24));
    // Another 1048576 bytes exceed the limit. The write reuses this test's path, which is why path
    // still matches the message.
    EXPECT_EQ(read_error<Zone::Invalid_file_format>(bytes + std::string(1 << 20, 'x')),
              path + " - footer too long");
}

TEST(ZoneRecords, BinaryFormsAndTheirAfterTagReaders) {
    namespace V1 = Zone::Stable::V1;
    using bin_test::Bytes;
    const Bytes one = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};  // 1.0
    const Bytes two = {0, 0, 0, 0, 0, 0, 0, 0x40};     // 2.0
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const V1::Regime::t est{1.0, true, "EST"};
    // The offset takes eight bytes, the daylight flag one, and the abbreviation is preceded by its
    // length, 3.
    const Bytes est_bytes = cat({one, {1, 3, 'E', 'S', 'T'}});
    EXPECT_EQ(bin_test::dump<V1::Regime::Bin_io>(est), est_bytes);
    EXPECT_EQ(bin_test::load<V1::Regime::Bin_io>(est_bytes), est);
    const V1::Transition::t x{1.0, 2.0, est};
    // A transition is its start, its end and then the regime, with no framing between them.
    EXPECT_EQ(bin_test::dump<V1::Transition::Bin_io>(x), cat({one, two, est_bytes}));
    EXPECT_EQ(bin_test::load<V1::Transition::Bin_io>(cat({one, two, est_bytes})), x);
    const V1::Leap_second::t leap{2.0, 1.0};
    EXPECT_EQ(bin_test::dump<V1::Leap_second::Bin_io>(leap), cat({two, one}));
    EXPECT_EQ(bin_test::load<V1::Leap_second::Bin_io>(cat({two, one})), leap);
    const V1::Digest::t digest(16, '\x01');
    // The braces make a single byte of value 16, the length prefix; the sixteen digest bytes are
    // appended next.
    Bytes digest_bytes{16};
    digest_bytes.insert(digest_bytes.end(), 16, 1);
    EXPECT_EQ(bin_test::dump<V1::Digest::Bin_io>(digest), digest_bytes);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(V1::Digest::sexp_of_t(digest)),
              "01010101010101010101010101010101");

    // These records are not variants, so reading one after a variant tag must fail, with the full
    // path of the type in the error.
    EXPECT_EQ(bin_test::after_tag_failure<V1::Regime::Bin_io>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / zone.Stable.V1.Regime.t\")");
    EXPECT_EQ(bin_test::after_tag_failure<V1::Transition::Bin_io>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / zone.Stable.V1.Transition.t\")");
    EXPECT_EQ(bin_test::after_tag_failure<V1::Leap_second::Bin_io>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / zone.Stable.V1.Leap_second.t\")");
}

}  // namespace
}  // namespace plinth
