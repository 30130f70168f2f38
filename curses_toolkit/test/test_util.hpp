#pragma once

// Helpers shared by the toolkit's tests: drawing on an in-memory screen, a screen that records
// every write with its attributes, and binary forms as byte lists.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/test/test_util.hpp"
#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "curses_toolkit/attr_bin.hpp"
#include "curses_toolkit/key_bin.hpp"
#include "curses_toolkit/string_screen.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::test {

struct Test_screen_tag {};
using Screen10 = String_screen::Make<10, Test_screen_tag>;
using Screen40 = String_screen::Make<40, Test_screen_tag>;

template <typename S>
Drawing_context::Screen screen_of() {
    return {S::size, S::adds};
}

// The in-memory screen's text after drawing `w` in `rect` on a blank 40-column screen, each
// line without its trailing blanks.
inline std::string draw40(const Widget::t& w, const Rectangle::t& rect,
                          Drawing_context::t* ctx_out = nullptr) {
    Screen40::clear();
    Drawing_context::t ctx =
        Widget::draw_rect(w, rect, Drawing_context::create(screen_of<Screen40>()));
    if (ctx_out != nullptr) {
        *ctx_out = ctx;
    }
    std::string out;
    for (char c : Screen40::dump()) {
        if (c == '\n') {
            out.erase(out.find_last_not_of(' ') + 1);
        }
        out += c;
    }
    return out;
}

// Every write as "row,col fg/bg [b][u] text", in order, on a 24 x 80 screen.
struct Recording_screen {
    std::vector<std::string> writes;

    Drawing_context::Screen screen() {
        return {[] {
                    return std::pair<int64_t, int64_t>{24, 80};
                },
                [this](const Adds_style& s, int64_t row, int64_t col, std::string_view text) {
                    std::string flags = std::string(s.bold.value_or(false) ? "b" : "") +
                                        (s.underline.value_or(false) ? "u" : "") +
                                        (s.reverse.has_value() ? "r" : "");
                    writes.push_back(std::to_string(row) + "," + std::to_string(col) + " " +
                                     Color::to_string(s.fg.value()) + "/" +
                                     Color::to_string(s.bg.value()) + " [" + flags + "] " +
                                     std::string(text));
                }};
    }
};

template <typename T>
std::vector<uint8_t> bin_bytes(const T& v) {
    using B = wirepack::Binable::S<T>;
    wirepack::Common::buf b = wirepack::Utils::bin_dump(B::bin_writer_t, v);
    return wirepack_test::bytes_of(b, 0, b.length());
}

template <typename T>
T bin_load(std::initializer_list<uint8_t> bytes) {
    wirepack::Common::buf b = wirepack_test::buffer_of(bytes);
    wirepack::Common::pos p = 0;
    return wirepack::Binable::S<T>::bin_read_t(b, p);
}

}  // namespace tolvar_curses::test
