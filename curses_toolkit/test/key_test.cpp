/*
 * Pins down how curses keys print, sort, and read and write as s-expressions and bytes, and how
 * two quick presses of one character become a double tap. The expected values are written out
 * literally, so a change to a printed or stored form fails here. Timing runs on a hand-set clock:
 * `taps` sets the time, passes each key to the detector with the pending state left by the key
 * before, and collects the printed results.
 */
#include "curses_toolkit/key.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/reader.hpp"
#include "curses_toolkit/key_with_double_tap.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using namespace tolvar_curses::test;
using plinth::test::of_sexp_message;
namespace K = tolvar_curses::Key;
namespace D = tolvar_curses::Key_with_double_tap;

K::t ch(char c) {
    return K::of_basic(K::Char{c});
}

TEST(KeyTest, Names) {
    struct Case {
        K::t key;
        std::string long_name, short_name;
    };
    // Named keys read the same in both forms; only the modifiers shorten. Alt wraps a whole basic
    // key, so Alt over Ctrl-C stacks both prefixes: `<Alt>-Ctrl-C`, or `A-C-C` in short. In
    // `<STRANGE-2>` the hyphen is the sign of the number -2, not a separator.
    const std::vector<Case> cases = {
        {ch(' '), "<Space>", "<Space>"},
        {ch('a'), "a", "a"},
        {K::of_basic(K::Ctrl{K::control_chars::a}), "Ctrl-A", "C-A"},
        {K::alt(K::Char{'x'}), "<Alt>-x", "A-x"},
        {K::alt(K::Up{}), "<Alt>-<Up>", "A-<Up>"},
        {K::alt(K::Ctrl{K::control_chars::c}), "<Alt>-Ctrl-C", "A-C-C"},
        {K::of_basic(K::F{0}), "<F0>", "<F0>"},
        {K::of_basic(K::F{12}), "<F12>", "<F12>"},
        {K::of_basic(K::Strange{-2}), "<STRANGE-2>", "<STRANGE-2>"},
        {K::of_basic(K::Page_down{}), "<PageDown>", "<PageDown>"},
        {K::of_basic(K::Shift_tab{}), "<Shift-Tab>", "<Shift-Tab>"},
        {K::of_basic(K::Ctrl{K::control_chars::z}), "Ctrl-Z", "C-Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(K::to_string(c.key), c.long_name);
        EXPECT_EQ(K::to_string(c.key, {.short_ = true}), c.short_name);
    }
}

TEST(KeyTest, Order) {
    // Ascending order: 20 keys, 19 neighbouring pairs. Within one kind the payload decides, as in
    // Strange 0 before Strange 5. 'a' stands before '\xff', which holds only if characters compare
    // as unsigned, since a signed '\xff' would be -1.
    const std::vector<K::t> sorted = {K::of_basic(K::Page_up{}),
                                      K::of_basic(K::Backspace{}),
                                      K::of_basic(K::Right{}),
                                      K::of_basic(K::Up{}),
                                      K::of_basic(K::Esc{}),
                                      K::of_basic(K::Tab{}),
                                      K::of_basic(K::Shift_tab{}),
                                      K::of_basic(K::Enter{}),
                                      K::of_basic(K::Delete{}),
                                      K::of_basic(K::Page_down{}),
                                      K::of_basic(K::Down{}),
                                      K::of_basic(K::Left{}),
                                      K::of_basic(K::Strange{0}),
                                      K::of_basic(K::Strange{5}),
                                      K::of_basic(K::F{1}),
                                      K::alt(K::Up{}),
                                      K::alt(K::Char{'a'}),
                                      ch('a'),
                                      ch('\xff'),
                                      K::of_basic(K::Ctrl{K::control_chars::a})};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(K::compare(sorted[i], sorted[i + 1]), 0) << i;
        EXPECT_GT(K::compare(sorted[i + 1], sorted[i]), 0) << i;
    }
    EXPECT_EQ(K::compare(ch('a'), ch('a')), 0);
}

TEST(KeyTest, Forms) {
    using parenlib::Sexp::to_string_mach;
    EXPECT_EQ(to_string_mach(K::sexp_of_t(ch('x'))), "(Char x)");
    EXPECT_EQ(to_string_mach(K::sexp_of_t(K::alt(K::Up{}))), "(Alt Up)");
    EXPECT_EQ(to_string_mach(K::sexp_of_t(K::of_basic(K::Ctrl{K::control_chars::a}))), "(Ctrl a)");
    EXPECT_EQ(K::t_of_sexp(parenlib::Sexp::of_string("(Alt (Char x))")), K::alt(K::Char{'x'}));
    auto read_error = [](const char* text) {
        return of_sexp_message([&] { K::t_of_sexp(parenlib::Sexp::of_string(text)); });
    };
    // The name in the message tells which reader refused the text. An unknown tag or a malformed
    // list is reported by the outer reader; a known basic tag in the wrong shape, such as `Char`
    // without its character, by the basic one.
    EXPECT_EQ(read_error("up"), "key.M.t_of_sexp: no matching variant found");
    EXPECT_EQ(read_error("Char"), "key.M.basic_of_sexp: polymorphic variant tag takes an argument");
    EXPECT_EQ(read_error("(Up)"),
              "key.M.basic_of_sexp: polymorphic variant does not take arguments");
    EXPECT_EQ(read_error("(Ctrl i)"), "key.M.control_chars_of_sexp: no matching variant found");
    EXPECT_EQ(read_error("()"),
              "key.M.t_of_sexp: the empty list is an invalid polymorphic variant");
    EXPECT_EQ(read_error("((Up))"),
              "key.M.t_of_sexp: a nested list is an invalid polymorphic variant");
    EXPECT_NE(read_error("(Char xy)"), "no exception");
    using Bytes = std::vector<uint8_t>;
    // Sizes add up as four bytes of tag plus the payload: Char takes 4 + 1 = 5, and Alt puts its
    // own tag in front of the whole inner key, 4 + 5 = 9.
    EXPECT_EQ(bin_bytes(ch('x')), (Bytes{0xED, 0x15, 0x31, 0x59, 0x78}));
    EXPECT_EQ(bin_bytes(K::alt(K::Char{'x'})),
              (Bytes{0x13, 0x62, 0x63, 0x00, 0xED, 0x15, 0x31, 0x59, 0x78}));
    EXPECT_EQ(bin_bytes(K::of_basic(K::Ctrl{K::control_chars::a})),
              (Bytes{0x97, 0x69, 0x43, 0x59, 0xC3, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bin_bytes(K::of_basic(K::F{5})), (Bytes{0x8D, 0x00, 0x00, 0x00, 0x05}));
    // A small negative integer takes two bytes where the 5 above takes one.
    EXPECT_EQ(bin_bytes(K::of_basic(K::Strange{-1})).size(), 4u + 2u);
    EXPECT_EQ(K::Bin_io::bin_size_t(K::alt(K::Char{'x'})), 9);
    EXPECT_EQ(K::Bin_io_basic::bin_size_t(K::Up{}), 4);
    EXPECT_EQ(K::Bin_io_control_chars::bin_size_t(K::control_chars::z), 4);
    EXPECT_EQ(D::Bin_io::bin_size_t(D::Double_tap{'j'}), 5);
    EXPECT_EQ(bin_load<K::control_chars>({0xC3, 0x00, 0x00, 0x00}), K::control_chars::a);
    // The same four bytes that were just accepted as a control character are no basic key on their
    // own, so reading must throw.
    EXPECT_THROW(bin_load<K::basic>({0xC3, 0x00, 0x00, 0x00}), parenlib::Exception);
    EXPECT_EQ(bin_load<K::t>({0x13, 0x62, 0x63, 0x00, 0xF7, 0x94, 0x00, 0x00}), K::alt(K::Up{}));
}

// A clock the test moves by hand.
struct Fake_clock {
    // The function from `fn` holds a pointer to this clock, so the clock must outlive it; it sees
    // a new `now` at its next call.
    double now = 0;
    std::function<plinth::Time::t()> fn() {
        return [this] { return plinth::Time::of_float(now); };
    }
};

// The values delivered for keys at the given times, starting with nothing pending.
std::vector<std::string> taps(const std::vector<std::pair<double, K::t>>& keys) {
    Fake_clock clock;
    D::Pending pending;
    std::vector<std::string> out;
    for (const auto& [at, k] : keys) {
        // Set before the call, because the detector reads the time through the clock function.
        clock.now = at;
        auto [v, next] = D::update_and_detect(pending, k, clock.fn());
        // Without this hand-over every key would be judged as the first one and no double tap
        // could form.
        pending = next;
        out.push_back(D::to_string(v));
    }
    return out;
}

TEST(KeyWithDoubleTapTest, Detection) {
    using V = std::vector<std::string>;
    EXPECT_EQ(taps({{0, ch('j')}, {0.1, ch('j')}}), (V{"j", "[j j]"}));
    // A gap of 0.25 seconds is already too long, while 0.1 above is short enough.
    EXPECT_EQ(taps({{0, ch('j')}, {0.25, ch('j')}}), (V{"j", "j"}));
    // The two taps have to follow each other directly; a key in between leaves both j presses
    // single.
    EXPECT_EQ(taps({{0, ch('j')}, {0.1, ch('k')}, {0.2, ch('j')}}), (V{"j", "k", "j"}));
    EXPECT_EQ(taps({{0, ch('j')}, {0.1, K::of_basic(K::Up{})}, {0.2, ch('j')}}),
              (V{"j", "<Up>", "j"}));
    // A completed pair uses up both taps, so the third j starts afresh and four presses give two
    // pairs, not three.
    EXPECT_EQ(taps({{0, ch('j')}, {0.05, ch('j')}, {0.1, ch('j')}, {0.15, ch('j')}}),
              (V{"j", "[j j]", "j", "[j j]"}));
    K::t ctrl_j = K::of_basic(K::Ctrl{K::control_chars::j});
    EXPECT_EQ(taps({{0, ctrl_j}, {0.1, ctrl_j}}), (V{"Ctrl-J", "Ctrl-J"}));
    EXPECT_EQ(taps({{0, ch('j')}, {0.1, K::alt(K::Char{'j'})}, {0.2, ch('j')}}),
              (V{"j", "<Alt>-j", "j"}));
    EXPECT_EQ(taps({{0, ch('a')}, {0.1, ch('A')}}), (V{"a", "A"}));
    // The clock steps back here: the gap is 4 - 5 = -1 second, which counts as below the limit, so
    // the taps still pair.
    EXPECT_EQ(taps({{5, ch('a')}, {4, ch('a')}}), (V{"a", "[a a]"}));
}

TEST(KeyWithDoubleTapTest, ValuesAndForms) {
    // The character is printed raw, not by its name: three spaces, being tap, separator and tap.
    EXPECT_EQ(D::to_string(D::Double_tap{' '}), "[   ]");
    EXPECT_EQ(D::to_string(D::of_char(' ')), "<Space>");
    EXPECT_EQ(D::to_curses_key(D::Double_tap{'q'}), ch('q'));
    // Lower case comes first whichever case is given, and a character without case, like 1, yields
    // one entry instead of two.
    EXPECT_EQ(D::cases(D::of_char('q')), (std::vector<D::t>{D::of_char('q'), D::of_char('Q')}));
    EXPECT_EQ(D::cases(D::Double_tap{'1'}), (std::vector<D::t>{D::Double_tap{'1'}}));
    EXPECT_EQ(D::no_dbltap_cases('Q'), (std::vector<D::t>{D::of_char('q'), D::of_char('Q')}));
    EXPECT_EQ(bin_bytes(D::t{D::Double_tap{'j'}}),
              (std::vector<uint8_t>{0x2B, 0x56, 0xC2, 0x5D, 0x6A}));
    // A single key gets no extra tag here, so its bytes equal those of the plain curses key.
    EXPECT_EQ(bin_bytes(D::of_char('x')), bin_bytes(ch('x')));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(D::sexp_of_t(D::Double_tap{'j'})), "(Double_tap j)");
    // The reader's own errors name the double-tap type; a key's errors name the key's.
    struct Case {
        const char* text;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"()", "key_with_double_tap.t_of_sexp: the empty list is an invalid polymorphic "
                    "variant"},
             {"((Double_tap j))", "key_with_double_tap.t_of_sexp: a nested list is an invalid "
                                  "polymorphic variant"},
             {"Double_tap",
              "key_with_double_tap.t_of_sexp: polymorphic variant tag takes an argument"},
             {"(Double_tap j k)", "key_with_double_tap.t_of_sexp: polymorphic variant tag "
                                  "\"Double_tap\" has incorrect number of arguments"},
             {"Triple_tap", "key_with_double_tap.t_of_sexp: no matching variant found"},
             {"(Up)", "key.M.basic_of_sexp: polymorphic variant does not take arguments"},
         }) {
        EXPECT_EQ(of_sexp_message([&] { D::t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.message)
            << c.text;
    }
    // The kind decides before the letter: plain z sorts ahead of double-tapped a.
    EXPECT_LT(D::compare(D::of_char('z'), D::Double_tap{'a'}), 0);
    EXPECT_LT(D::compare(D::Double_tap{'a'}, D::Double_tap{'b'}), 0);
}

}  // namespace
