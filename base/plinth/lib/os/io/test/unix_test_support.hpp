#pragma once

// Helpers of the operating-system layer's tests: a private scratch directory and the
// rendering of the system error a call raises.

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::test {

// A fresh directory under the test temporary directory, unique to this process and fixture;
// removed with its contents afterwards.
class Scratch_dir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The rendering of the `Unix_error` that `f` raises, or what happened instead.
std::string unix_error_of(const std::function<void()>& f);

// `unix_error_of(f)` run in a forked child, for a call that, were it to act, would change the
// test process (its root, its image); "no answer" when the child ended without one.
std::string unix_error_in_child(const std::function<void()>& f);

}  // namespace plinth::test
