/*
 * Turns a stream of keys into a stream where a character repeated quickly arrives as one
 * Double_tap value. A key is never held back: the first tap goes out at once as an ordinary key
 * and is remembered as pending, and the next key either completes the pair or replaces that
 * memory. The stream function keeps the pending tap between calls, while the detection step itself
 * stores nothing. Conversion, printing, case listing and ordering work on the resulting values.
 */
#include "curses_toolkit/key_with_double_tap.hpp"

#include <memory>

#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/scheduler.hpp"

namespace tolvar_curses::Key_with_double_tap {

namespace K = tolvar_curses::Key;

namespace {

constexpr double window_sec = 0.25;

std::vector<char> both_cases(char c) {
    if (c >= 'a' && c <= 'z') {
        return {c, static_cast<char>(c - 'a' + 'A')};
    }
    if (c >= 'A' && c <= 'Z') {
        return {static_cast<char>(c - 'A' + 'a'), c};
    }
    return {c};
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& k) {
    return parenlib::derived_sexp_of(k);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

std::pair<t, Pending> update_and_detect(const Pending& pending, const K::t& k,
                                        const std::function<plinth::Time::t()>& now) {
    const auto* b = std::get_if<K::Basic>(&k);
    const auto* ch = b ? std::get_if<K::Char>(&b->k) : nullptr;
    // A key that is not a plain character also breaks a pair: a, Up, a gives no double tap.
    if (ch == nullptr) {
        return {of_key(k), std::nullopt};
    }
    plinth::Time::t at = now();
    if (pending && pending->first == ch->c &&
        plinth::Span::to_sec(plinth::Time::diff(at, pending->second)) < window_sec) {
        // Pending is cleared so that a third tap starts afresh: three quick taps of x yield x,
        // Double_tap x, x.
        return {Double_tap{ch->c}, std::nullopt};
    }
    return {of_key(k), std::pair{ch->c, at}};
}

nimbic::Nimbic_stream::t<t> of_curses_key_stream(const nimbic::Nimbic_stream::t<K::t>& keys) {
    // The lambda's captures are const, so the state it changes sits behind a pointer, which copies
    // of the lambda also share.
    auto pending = std::make_shared<Pending>();
    return nimbic::Nimbic_stream::map(keys, [pending](const K::t& k) {
        auto [value, next] = update_and_detect(*pending, k, nimbic::Wall_clock::now);
        *pending = next;
        return value;
    });
}

K::t to_curses_key(const t& k) {
    if (const auto* d = std::get_if<Double_tap>(&k)) {
        return K::of_basic(K::Char{d->c});
    }
    return std::get<Key>(k).k;
}

std::string to_string(const t& k) {
    if (const auto* d = std::get_if<Double_tap>(&k)) {
        return parenlib::format("[%c %c]", d->c, d->c);
    }
    return K::to_string(std::get<Key>(k).k);
}

std::vector<t> cases(const t& k) {
    if (const auto* d = std::get_if<Double_tap>(&k)) {
        std::vector<t> out;
        for (char c : both_cases(d->c)) {
            out.push_back(Double_tap{c});
        }
        return out;
    }
    const auto* b = std::get_if<K::Basic>(&std::get<Key>(k).k);
    const auto* ch = b ? std::get_if<K::Char>(&b->k) : nullptr;
    return ch ? no_dbltap_cases(ch->c) : std::vector<t>{k};
}

std::vector<t> no_dbltap_cases(char c) {
    std::vector<t> out;
    for (char x : both_cases(c)) {
        out.push_back(of_char(x));
    }
    return out;
}

int64_t compare(const t& a, const t& b) {
    const auto* da = std::get_if<Double_tap>(&a);
    const auto* db = std::get_if<Double_tap>(&b);
    if (da && db) {
        // Compared unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        int d = static_cast<unsigned char>(da->c) - static_cast<unsigned char>(db->c);
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    if (da || db) {
        return da ? 1 : -1;
    }
    return K::compare(std::get<Key>(a).k, std::get<Key>(b).k);
}

}  // namespace tolvar_curses::Key_with_double_tap
