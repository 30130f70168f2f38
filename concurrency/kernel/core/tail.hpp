#pragma once

// Append-only deferred streams. A stream is a deferred of its next cell: the end (`Nil`) or a
// value and the rest of the stream (`Cons`). A tail is the single write end: it holds the
// ivar of the first cell not yet written. Readers never consume cells, so any number walk the
// same stream; the tail keeps no history.

#include <variant>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/objects/kernel_fwd.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Nimbic_stream {

template <typename T>
struct next;
template <typename T>
using t = Deferred::t<next<T>>;

struct Nil {};
template <typename T>
struct Cons {
    T value;
    t<T> rest;
};
template <typename T>
struct next {
    std::variant<Nil, Cons<T>> cell;
};

// The deferred of the first cell: the stream itself.
template <typename T>
const t<T>& next_(const t<T>& s) noexcept {
    return s;
}

// The values of the cells already determined, in order, then "..." when the walk stops at an
// undetermined cell.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& s) {
    std::vector<parenlib::Sexp::t> items;
    Raw_ivar::cell<next<T>>* c = s.raw.get();
    for (;;) {
        c = c->squash();
        if (c->get_state() != Raw_ivar::state::Full) {
            items.push_back(parenlib::Sexp::atom("..."));
            break;
        }
        const auto* cons = std::get_if<Cons<T>>(&c->value().cell);
        if (!cons) {
            break;
        }
        items.push_back(sexp_of_value(cons->value));
        c = cons->rest.raw.get();
    }
    return parenlib::Sexp::list(std::move(items));
}

}  // namespace nimbic::Nimbic_stream

namespace nimbic::Tail {

template <typename T>
struct record final : Kernel_object::t {
    Ivar::t<Nimbic_stream::next<T>> next = Ivar::create<Nimbic_stream::next<T>>();
};
template <typename T>
t<T> create() {
    return Kernel_object::make<record<T>>();
}
// The raw tail is the tail itself, so both views are the same value.
template <typename T>
t<T> of_raw(t<T> raw) {
    return raw;
}
template <typename T>
const t<T>& to_raw(const t<T>& tail) {
    return tail;
}
template <typename T>
bool is_closed(const t<T>& tail) {
    return Ivar::is_full(tail->next);
}
// The stream of the values appended from now on.
template <typename T>
Nimbic_stream::t<T> collect(const t<T>& tail) {
    return Ivar::read(tail->next);
}
// Fills the current cell; Failure "stream is closed" on a closed tail.
template <typename T>
void fill_exn(const t<T>& tail, Nimbic_stream::next<T> n) {
    if (is_closed(tail)) {
        throw parenlib::Failure("stream is closed");
    }
    Ivar::fill(tail->next, std::move(n));
}
template <typename T>
void extend(const t<T>& tail, std::type_identity_t<T> v) {
    Ivar::t<Nimbic_stream::next<T>> n = Ivar::create<Nimbic_stream::next<T>>();
    fill_exn(tail, Nimbic_stream::next<T>{Nimbic_stream::Cons<T>{std::move(v), Ivar::read(n)}});
    tail->next = std::move(n);
}
template <typename T>
void close_exn(const t<T>& tail) {
    fill_exn(tail, Nimbic_stream::next<T>{Nimbic_stream::Nil{}});
}
template <typename T>
void close_if_open(const t<T>& tail) {
    if (!is_closed(tail)) {
        close_exn(tail);
    }
}
inline parenlib::Sexp::t sexp_of_closed(bool closed) {
    return parenlib::Sexp::atom(closed ? "<closed tail>" : "<open tail>");
}
template <typename T>
parenlib::Sexp::t sexp_of_t(const t<T>& tail) {
    return sexp_of_closed(is_closed(tail));
}
// As above; the element converter is not used, since a tail prints no elements.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&&, const t<T>& tail) {
    return sexp_of_t(tail);
}

}  // namespace nimbic::Tail
