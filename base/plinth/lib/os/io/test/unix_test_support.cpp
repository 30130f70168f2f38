#include "base/plinth/lib/os/io/test/unix_test_support.hpp"

#include <atomic>
#include <cstdlib>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test {

void Scratch_dir::SetUp() {
    static std::atomic<int> counter{0};
    dir_ = ::testing::TempDir() + "plinth_unix." + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
}

void Scratch_dir::TearDown() {
    EXPECT_EQ(std::system(("chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'").c_str()), 0);
}

std::string unix_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Plinth_unix::Unix_error& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    } catch (const std::exception&) {
        return "other exception: " + Exn::to_string(std::current_exception());
    }
    return "no exception";
}

}  // namespace plinth::test
