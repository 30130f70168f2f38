#include "base/plinth/extended/lib/command/deprecated_command.hpp"

#include <gtest/gtest.h>

namespace plinth_extended::Deprecated_command {
namespace {

TEST(DeprecatedCommandMatch, PartialMatch) {
    std::map<std::string, int> table{{"start", 1}, {"stop", 2}};
    using K = match<int>::kind;
    EXPECT_EQ(partial_match(table, "start").k, K::Exact);
    EXPECT_EQ(partial_match(table, "sta").k, K::Partial);
    EXPECT_EQ(partial_match(table, "st").entries.size(), 2u);
    EXPECT_EQ(partial_match(table, "x").k, K::None);
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
