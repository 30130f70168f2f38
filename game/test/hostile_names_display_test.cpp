// A team name is shown on the operator's terminal, never obeyed by it.

#include <algorithm>

#include <gtest/gtest.h>

#include "game/status_display.hpp"
#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

using Team::t::Team1;

// Each byte is replaced on its own, so the two-byte sequence C2 9B becomes two question marks, as
// in the third pair, while C3 A9 passes through whole.
TEST(HostileNamesDisplay, ControlBytesOfANameAreShownAsQuestionMarks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1b]0;owned\x07", "?]0;owned?"},
        {"a\r\nb\x7f", "a??b?"},
        {"\x9bH\xc2\x9b", "?H??"},
        {"\xc3\xa9quipe", "\xc3\xa9quipe"},
    };
    for (const auto& [name, shown] : cases) {
        Server::game g = Server::create(Solution::create(Graph::t{}));
        Server::login(g, Team1, name, 1);
        test::Drawn d = test::draw(
            Server::Table::to_widget(Server::Team_row::of_state(g, Team1), std::nullopt));
        ASSERT_EQ(d.text.size(), 3u);
        // The space added to the expected text pins where the name ends: leftover bytes right
        // after it would fail the comparison.
        EXPECT_EQ(d.text[1].substr(0, shown.size() + 1), shown + " ");
        for (const std::string& row : d.text) {
            // The cast matters where char is signed: 0xC3 would then be negative, count as below
            // 0x20 and fail the last pair.
            EXPECT_EQ(std::count_if(row.begin(), row.end(),
                                    [](char c) {
                                        auto b = static_cast<unsigned char>(c);
                                        return b < 0x20 || (b >= 0x7f && b <= 0x9f);
                                    }),
                      0)
                << shown;
        }
    }
}

}  // namespace
}  // namespace varadezoz_aro
