/*
 * Checks that hostile or extreme input costs the readers, sizers and writers neither memory nor
 * stack out of proportion to its bytes. Two tests run their work through `in_small_child`, a
 * forked process with little address space, so that an oversized allocation or a stack overflow
 * becomes an exit status instead of ending the test run. The matrix test round-trips sizes whose
 * products overflow. The last test measures resident memory in the test process itself, through
 * /proc.
 */
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/sexp_form.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace {

using namespace wirepack;

// Runs `body` in a child process limited to 256 MiB of address space; its exit status.
int in_small_child(const std::function<bool()>& body) {
    // The limit is set in the child alone, because a process cannot in general raise a lowered
    // hard limit again, and the later tests need their memory.
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        bool ok = false;
        try {
            // A failed allocation arrives as an exception, so it is counted as failure here and
            // must not unwind into the copy of the test runner.
            ok = body();
        } catch (...) {
            ok = false;
        }
        // `_exit` skips exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise print their contents twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as shells do; a segmentation fault,
    // signal 11, gives 139. Callers expect 0, so both kinds of failure are caught.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// GCC announces the sanitiser with a macro and Clang with `__has_feature`. The inner test stands
// on its own line because a preprocessor without `__has_feature` could not parse the call in the
// same condition.
bool address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

constexpr std::string_view robust_sexp_name = "robust.Sexp.t";
using Robust_sexp_bin = Binable::S<parenlib::Sexp::t, Sexp_form::named<robust_sexp_name>>;

TEST(Robustness, counts_from_the_data_never_size_an_allocation) {
    if (address_sanitizer()) {
        GTEST_SKIP() << "the address-space limit does not fit the sanitiser's shadow memory";
    }
    // 24 bytes announcing 2^54 - 1 elements (after the list tag of an S-expression).
    auto announcing = [](bool list_tag) {
        // The count takes nine bytes, so at most 15 of the 24 remain for elements. Reserving eight
        // bytes for each of 2^54 - 1 elements would go far beyond the child's limit.
        Common::buf b(24);
        unsigned char* s = b.data();
        if (list_tag) {
            // The tag moves `s` on by one, so the count follows it and is read as the length of a
            // list.
            s = Encoding::write_byte(s, s + 24, 1);
        }
        Encoding::write_nat0(s, b.data() + 24, (int64_t{1} << 54) - 1);
        return b;
    };
    // True when the read ran out of data, whether Buffer_short came bare or inside Read_exc.
    // Another exception, such as a failed allocation, passes through and makes the child report
    // failure.
    auto short_read = [&](auto read, bool list_tag = false) {
        Common::buf b = announcing(list_tag);
        Common::pos p = 0;
        try {
            read(b, p);
        } catch (const Common::Buffer_short&) {
            return true;
        } catch (const Common::Read_exc& e) {
            try {
                std::rethrow_exception(e.inner());
            } catch (const Common::Buffer_short&) {
                return true;
            }
        }
        return false;
    };
    EXPECT_EQ(
        in_small_child([&] {
            // Each reader gets its own forged buffer. The chain stops at the first reader that
            // fails, and the exit status does not say which it was.
            return short_read(Type_class::bin_reader_list<Type_class::bin_reader_int>().read) &&
                   short_read(Binable::S<std::vector<std::string>>::bin_read_t) &&
                   short_read(Type_class::bin_reader_array<Type_class::bin_reader_unit>().read) &&
                   short_read(Type_class::bin_reader_float_array.read) &&
                   short_read(Type_class::bin_reader_float64_vec.read) &&
                   short_read(Type_class::bin_reader_bigstring.read) &&
                   short_read(Type_class::bin_reader_string.read) &&
                   short_read(Robust_sexp_bin::bin_read_t, true);
        }),
        0);
    // A matrix whose rows times columns overflows.
    EXPECT_EQ(in_small_child([] {
                  // 2^40 times 2^40 is 2^80, which becomes 0 in 64 bits, so a reader trusting the
                  // product would return an empty matrix. The two counts take 18 bytes, and the
                  // six left cannot hold one double.
                  Common::buf b(24);
                  unsigned char* s = b.data();
                  s = Encoding::write_nat0(s, b.data() + 24, int64_t{1} << 40);
                  Encoding::write_nat0(s, b.data() + 24, int64_t{1} << 40);
                  Common::pos p = 0;
                  try {
                      Read_ml::bin_read_mat(b, p);
                  } catch (const Common::Buffer_short&) {
                      return true;
                  }
                  return false;
              }),
              0);
}

// A reader accepts a matrix with a huge side and no cells; sizing it must not multiply the
// side by the float's width first.
TEST(Robustness, a_matrix_with_a_huge_side_and_no_cells_is_sized_and_written_back) {
    // 2^61 times the eight bytes of a double is 2^64, which does not fit in 64 bits, while 2^61
    // times 0 is plainly 0. Both orders are tried, as either side may be multiplied first.
    for (const auto& [rows, cols] : {std::pair<int64_t, int64_t>{int64_t{1} << 61, 0},
                                     std::pair<int64_t, int64_t>{0, int64_t{1} << 61}}) {
        Common::buf b(20);
        unsigned char* s = Encoding::write_nat0(b.data(), b.data() + 20, rows);
        // `write_nat0` returns the end of what it wrote, so the difference is the length of both
        // counts. The buffer is longer, which is why the comparison below stops at `len`.
        const int64_t len = Encoding::write_nat0(s, b.data() + 20, cols) - b.data();
        Common::pos p = 0;
        const auto m = Read_ml::bin_read_mat(b, p);
        EXPECT_EQ(p, len);
        EXPECT_EQ(Size::bin_size_float64_mat(m), len);
        const Common::buf back = Utils::bin_dump(Type_class::bin_writer_mat, m);
        EXPECT_EQ(std::string(back.data(), back.data() + back.length()),
                  std::string(b.data(), b.data() + len));
    }
}

// `depth` lists of one element each around the empty list: 01 01 repeated, then 01 00.
Common::buf deep_sexp(int depth) {
    // Two bytes for each level and two for the innermost list: a depth of 1 gives 01 01 01 00.
    Common::buf b(2 * depth + 2);
    for (int i = 0; i < depth; ++i) {
        b.set(2 * i, 1);
        b.set(2 * i + 1, 1);
    }
    b.set(2 * depth, 1);
    b.set(2 * depth + 1, 0);
    return b;
}

TEST(Robustness, deep_sexps_do_not_recurse) {
    if (address_sanitizer()) {
        GTEST_SKIP() << "the address-space limit does not fit the sanitiser's shadow memory";
    }
    EXPECT_EQ(in_small_child([] {
                  // A million levels make 2,000,002 bytes. With one call frame per level, reading,
                  // sizing, writing or destroying the tree could exhaust the stack; all four
                  // happen inside the child.
                  const Common::buf b = deep_sexp(1'000'000);
                  Common::pos p = 0;
                  const parenlib::Sexp::t s = Robust_sexp_bin::bin_read_t(b, p);
                  if (p != b.length() || Robust_sexp_bin::bin_size_t(s) != b.length()) {
                      return false;
                  }
                  Common::buf again(b.length());
                  // The write must end exactly at the length and give the same bytes, so a tree
                  // cut short or rearranged does not pass.
                  return Robust_sexp_bin::bin_write_t(again, 0, s) == b.length() &&
                         std::equal(b.data(), b.data() + b.length(), again.data());
              }),
              0);
}

// A field of /proc/self/status in bytes ("VmRSS", resident now; "VmHWM", the most so far).
int64_t status_bytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the match, so a longer field name that begins the same way is not
        // taken.
        if (line.starts_with(field + ":")) {
            // The kernel gives the value in kB. `stoll` skips the blanks before the number and
            // stops at the unit, so "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616.
            return std::stoll(line.substr(field.size() + 1)) * 1024;
        }
    }
    return -1;
}

TEST(Robustness, deep_sexps_cost_a_small_multiple_of_their_bytes) {
    // 2^21 levels make 4,194,306 bytes, large enough to outweigh the noise of page-sized
    // accounting.
    const Common::buf b = deep_sexp(1 << 21);
    // Writing 5 there makes the most resident bytes the present ones.
    if (!(std::ofstream("/proc/self/clear_refs") << "5").flush()) {
        GTEST_SKIP() << "the peak of resident memory cannot be reset";
    }
    // Taken after the input buffer is built and the peak is reset, so neither counts towards the
    // cost.
    const int64_t before = status_bytes("VmRSS");
    Common::pos p = 0;
    const parenlib::Sexp::t s = Robust_sexp_bin::bin_read_t(b, p);
    // The peak is used, not the present size, so working memory that the reader has already
    // released is counted too.
    const int64_t cost = status_bytes("VmHWM") - before;
    // The tree itself takes 8 bytes for each byte read, 16 and their shadow under the
    // sanitiser; a list of its own for each open list took over 70.
    EXPECT_LE(cost, 40 * b.length()) << cost << " bytes to read " << b.length();
    EXPECT_EQ(p, b.length());
}

}  // namespace
