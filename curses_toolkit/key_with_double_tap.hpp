#pragma once

// Keys, plus a character typed twice within a quarter of a second.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/time.hpp"
#include "concurrency/kernel/core/tail.hpp"
#include "curses_toolkit/key.hpp"

namespace tolvar_curses::Key_with_double_tap {

struct Key {
    tolvar_curses::Key::t k;
    bool operator==(const Key&) const = default;
};
struct Double_tap {
    char c = 0;
    bool operator==(const Double_tap&) const = default;
};
using t = std::variant<Key, Double_tap>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("key_with_double_tap.t", parenlib::inherit(&Key::k),
                                     parenlib::case_<Double_tap>("Double_tap", &Double_tap::c));
}
parenlib::Sexp::t sexp_of_t(const t& k);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

inline t of_key(tolvar_curses::Key::t k) {
    return Key{std::move(k)};
}
inline t of_char(char c) {
    return Key{tolvar_curses::Key::of_basic(tolvar_curses::Key::Char{c})};
}

// A byte seen as a single tap, and when.
using Pending = std::optional<std::pair<char, plinth::Time::t>>;

// The value to deliver for `k` and the new pending tap; `now` is read for a character only.
std::pair<t, Pending>
update_and_detect(const Pending& pending, const tolvar_curses::Key::t& k,
                  const std::function<plinth::Time::t()>& now = plinth::Time::now);

// One value per key, in order, ending when `keys` ends. Each stream has a pending tap of its
// own; the time of a key is the scheduler's clock when the key is handled.
nimbic::Nimbic_stream::t<t>
of_curses_key_stream(const nimbic::Nimbic_stream::t<tolvar_curses::Key::t>& keys);

tolvar_curses::Key::t to_curses_key(const t& k);
// "[%c %c]" for a double tap, the key's long name otherwise.
std::string to_string(const t& k);
// Both letter cases (lower first) of a character or a double tap; other values alone.
std::vector<t> cases(const t& k);
std::vector<t> no_dbltap_cases(char c);
// Keys first, in their order; then double taps by byte.
int64_t compare(const t& a, const t& b);

}  // namespace tolvar_curses::Key_with_double_tap
