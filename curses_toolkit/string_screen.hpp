#pragma once

// A screen kept in memory, `width` columns wide and as many rows as are written: characters
// only; colours, attributes, the cursor, keys and clicks are accepted and ignored.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "curses_toolkit/screen_intf.hpp"

namespace tolvar_curses::String_screen {

// Each instantiation is a screen of its own. `Tag` tells apart screens of one width.
template <int64_t width, typename Tag = void>
struct Make {
    static void start(const Screen_intf::Resize_tail&) { clear(); }
    static void stop() {}
    static void adds(const Adds_style&, int64_t row, int64_t col, std::string_view text) {
        if (row < 0 || col >= width) {
            return;
        }
        // The line is fetched for every byte visited, left of column 0 too.
        for (int64_t i = 0; i < static_cast<int64_t>(text.size()) && col + i < width; ++i) {
            std::string& line = get_line(row);
            if (col + i >= 0) {
                line[static_cast<std::size_t>(col + i)] = text[static_cast<std::size_t>(i)];
            }
        }
    }
    static void refresh(bool, std::optional<std::pair<int64_t, int64_t>>) {}
    static void clear() {
        state().lines.clear();
        state().max_row = -1;
    }
    static std::optional<Key::t> poll_key(const Click_handler&) { return std::nullopt; }
    static std::pair<int64_t, int64_t> size() {
        return {std::numeric_limits<int64_t>::max(), width};
    }
    static void show_small_cursor() {}
    static void show_block_cursor() {}
    static void hide_cursor() {}
    static void set_mouse_clicks(bool) {}
    static bool mouse_clicks_enabled() { return false; }
    static constexpr bool deferred_drawing = false;
    static std::string get_current_buffer() { return dump(); }

    // Every row up to the last written one, each ending in "\n"; unwritten rows are empty.
    static std::string dump() {
        const State& s = state();
        std::string out;
        out.reserve(static_cast<std::size_t>((width + 1) * (s.max_row + 1)));
        for (int64_t row = 0; row <= s.max_row; ++row) {
            auto it = s.lines.find(row);
            if (it != s.lines.end()) {
                out += it->second;
            }
            out += '\n';
        }
        return out;
    }

private:
    struct State {
        std::unordered_map<int64_t, std::string> lines;
        int64_t max_row = -1;
    };
    static State& state() {
        static State s;
        return s;
    }
    static std::string& get_line(int64_t row) {
        State& s = state();
        auto it = s.lines.find(row);
        if (it == s.lines.end()) {
            it = s.lines.emplace(row, std::string(static_cast<std::size_t>(width), ' ')).first;
            s.max_row = std::max(s.max_row, row);
        }
        return it->second;
    }
};

}  // namespace tolvar_curses::String_screen
