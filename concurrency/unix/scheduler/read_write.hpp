#pragma once

// One value for the read direction and one for the write direction of a descriptor. The order
// in which each operation calls its function is part of its contract.

#include <utility>
#include <vector>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Read_write {

namespace Key {
enum class t { Read, Write };
t flip(t k);
// The atom "Read" or "Write".
parenlib::Sexp::t sexp_of_t(t k);
// Exactly "Read" or "Write"; anything else is a conversion error.
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Key

template <typename A>
struct t {
    A read;
    A write;
    bool operator==(const t&) const = default;
};

template <typename A>
constexpr auto describe(parenlib::tag<t<A>>) {
    return parenlib::record<t<A>>("read_write.t", parenlib::field("read", &t<A>::read),
                                  parenlib::field("write", &t<A>::write));
}

template <typename A>
t<A> create(A read, A write) {
    return {std::move(read), std::move(write)};
}
template <typename F>
auto createi(F&& f) {
    auto w = f(Key::t::Write);
    auto r = f(Key::t::Read);
    return create(std::move(r), std::move(w));
}
template <typename A>
t<A> create_both(const A& v) {
    return {v, v};
}
template <typename F>
auto create_fn(F&& f) {
    auto w = f();
    auto r = f();
    return create(std::move(r), std::move(w));
}
template <typename A>
t<A> create_with(Key::t k, A v, A zero) {
    return k == Key::t::Read ? create(std::move(v), std::move(zero))
                             : create(std::move(zero), std::move(v));
}
template <typename A>
t<A> copy(const t<A>& p) {
    return p;
}
template <typename A, typename F>
bool exists(const t<A>& p, F&& f) {
    return f(p.read) || f(p.write);
}
template <typename A, typename F>
bool for_all(const t<A>& p, F&& f) {
    return f(p.read) && f(p.write);
}
template <typename A, typename F>
void iteri(const t<A>& p, F&& f) {
    f(Key::t::Read, p.read);
    f(Key::t::Write, p.write);
}
template <typename A, typename F>
void iter(const t<A>& p, F&& f) {
    f(p.read);
    f(p.write);
}
template <typename A, typename F>
auto mapi(const t<A>& p, F&& f) {
    auto w = f(Key::t::Write, p.write);
    auto r = f(Key::t::Read, p.read);
    return create(std::move(r), std::move(w));
}
template <typename A, typename F>
auto map(const t<A>& p, F&& f) {
    auto w = f(p.write);
    auto r = f(p.read);
    return create(std::move(r), std::move(w));
}
// f(f(init, (Read, read)), (Write, write)).
template <typename A, typename Acc, typename F>
Acc foldi(const t<A>& p, Acc init, F&& f) {
    Acc acc = f(std::move(init), std::pair<Key::t, const A&>(Key::t::Read, p.read));
    return f(std::move(acc), std::pair<Key::t, const A&>(Key::t::Write, p.write));
}
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& p, Acc init, F&& f) {
    Acc acc = f(std::move(init), p.read);
    return f(std::move(acc), p.write);
}
template <typename A>
const A& get(const t<A>& p, Key::t k) {
    return k == Key::t::Read ? p.read : p.write;
}
template <typename A>
A& get(t<A>& p, Key::t k) {
    return k == Key::t::Read ? p.read : p.write;
}
template <typename A>
void set(t<A>& p, Key::t k, A v) {
    get(p, k) = std::move(v);
}
template <typename A, typename F>
void replace(t<A>& p, Key::t k, F&& f) {
    A& slot = get(p, k);
    slot = f(slot);
}
template <typename A, typename F>
void replace_all(t<A>& p, F&& f) {
    p.read = f(Key::t::Read, p.read);
    p.write = f(Key::t::Write, p.write);
}

// ((read <v>) (write <v>)).
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<A>& p) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("read"), sexp_of_value(p.read)}),
                 list({atom("write"), sexp_of_value(p.write)})});
}

// The record reader: fields in any order, each exactly once.
template <typename A>
t<A> t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t<A>> = {}) {
    return parenlib::derived_of_sexp<t<A>>(s);
}

}  // namespace nimbic::Read_write
