#pragma once

// One value for the read direction and one for the write direction of a descriptor. The order
// in which each operation calls its function is part of its contract.
//
// The access kind (plinth::Common::immutable, read_only, read_write) is a type parameter with
// no run-time data: `t` and `Immutable::t`, `Read_only::t` and `Mutable::t` share one
// representation, and only `Mutable` pairs have the writing operations. Operations that make
// a pair name its access first and make an immutable one by default:
// `Read_write::create<read_write>(r, w)`.

#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Read_write {

using plinth::Common::immutable;
using plinth::Common::read_only;
using plinth::Common::read_write;

namespace Key {
enum class t { Read, Write };
t flip(t k);
// The atom "Read" or "Write".
parenlib::Sexp::t sexp_of_t(t k);
// Exactly "Read" or "Write"; anything else is a conversion error.
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Key

namespace detail {
struct writer;
}  // namespace detail

template <typename A, typename Access>
class any {
public:
    using element = A;
    using access = Access;
    any() = default;
    any(A read, A write) : read_(std::move(read)), write_(std::move(write)) {}
    const A& read() const { return read_; }
    const A& write() const { return write_; }
    bool operator==(const any&) const = default;

private:
    friend struct detail::writer;
    A read_{};
    A write_{};
};

namespace Immutable {
template <typename A>
using t = any<A, immutable>;
}
namespace Read_only {
template <typename A>
using t = any<A, read_only>;
}
namespace Mutable {
template <typename A>
using t = any<A, read_write>;
}
template <typename A>
using t = Immutable::t<A>;

namespace detail {
struct writer {
    template <typename A>
    static A& side(Mutable::t<A>& p, Key::t k) {
        return k == Key::t::Read ? p.read_ : p.write_;
    }
};
}  // namespace detail

template <typename Access = immutable, typename A>
any<A, Access> create(A read, A write) {
    return any<A, Access>(std::move(read), std::move(write));
}
// f(Write) runs first.
template <typename Access = immutable, typename F>
auto createi(F&& f) {
    auto w = f(Key::t::Write);
    auto r = f(Key::t::Read);
    return create<Access>(std::move(r), std::move(w));
}
template <typename Access = immutable, typename A>
any<A, Access> create_both(const A& v) {
    return any<A, Access>(v, v);
}
// The first call's result is the write side.
template <typename Access = immutable, typename F>
auto create_fn(F&& f) {
    auto w = f();
    auto r = f();
    return create<Access>(std::move(r), std::move(w));
}
// `v` on k's side, `zero` on the other.
template <typename Access = immutable, typename A>
any<A, Access> create_with(Key::t k, A v, A zero) {
    return k == Key::t::Read ? create<Access>(std::move(v), std::move(zero))
                             : create<Access>(std::move(zero), std::move(v));
}
// A fresh pair of the access named first.
template <typename To = immutable, typename A, typename Access>
any<A, To> copy(const any<A, Access>& p) {
    return any<A, To>(p.read(), p.write());
}
template <typename A, typename Access, typename F>
bool exists(const any<A, Access>& p, F&& f) {
    return f(p.read()) || f(p.write());
}
template <typename A, typename Access, typename F>
bool for_all(const any<A, Access>& p, F&& f) {
    return f(p.read()) && f(p.write());
}
template <typename A, typename Access, typename F>
void iteri(const any<A, Access>& p, F&& f) {
    f(Key::t::Read, p.read());
    f(Key::t::Write, p.write());
}
template <typename A, typename Access, typename F>
void iter(const any<A, Access>& p, F&& f) {
    f(p.read());
    f(p.write());
}
template <typename A, typename Access, typename F>
auto mapi(const any<A, Access>& p, F&& f) {
    auto w = f(Key::t::Write, p.write());
    auto r = f(Key::t::Read, p.read());
    return create<Access>(std::move(r), std::move(w));
}
template <typename A, typename Access, typename F>
auto map(const any<A, Access>& p, F&& f) {
    auto w = f(p.write());
    auto r = f(p.read());
    return create<Access>(std::move(r), std::move(w));
}
// f(f(init, (Read, read)), (Write, write)).
template <typename A, typename Access, typename Acc, typename F>
Acc foldi(const any<A, Access>& p, Acc init, F&& f) {
    Acc acc = f(std::move(init), std::pair<Key::t, const A&>(Key::t::Read, p.read()));
    return f(std::move(acc), std::pair<Key::t, const A&>(Key::t::Write, p.write()));
}
template <typename A, typename Access, typename Acc, typename F>
Acc fold(const any<A, Access>& p, Acc init, F&& f) {
    Acc acc = f(std::move(init), p.read());
    return f(std::move(acc), p.write());
}
template <typename A, typename Access>
const A& get(const any<A, Access>& p, Key::t k) {
    return k == Key::t::Read ? p.read() : p.write();
}

// Writing, on mutable pairs only.
template <typename A>
A& get(Mutable::t<A>& p, Key::t k) {
    return detail::writer::side(p, k);
}
template <typename A>
void set(Mutable::t<A>& p, Key::t k, A v) {
    detail::writer::side(p, k) = std::move(v);
}
// f sees the side's content as it was at the call, not what f itself stores meanwhile.
template <typename A, typename F>
void replace(Mutable::t<A>& p, Key::t k, F&& f) {
    A& slot = detail::writer::side(p, k);
    const A content = slot;
    slot = f(content);
}
// The read side first.
template <typename A, typename F>
void replace_all(Mutable::t<A>& p, F&& f) {
    replace(p, Key::t::Read, [&](const A& v) { return f(Key::t::Read, v); });
    replace(p, Key::t::Write, [&](const A& v) { return f(Key::t::Write, v); });
}

// ((read <v>) (write <v>)), whatever the access.
template <typename A, typename Access, typename F>
parenlib::Sexp::t sexp_of_any(F&& sexp_of_value, const any<A, Access>& p) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("read"), sexp_of_value(p.read())}),
                 list({atom("write"), sexp_of_value(p.write())})});
}
template <typename A, typename Access, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const any<A, Access>& p) {
    return sexp_of_any(sexp_of_value, p);
}
// The element's own converter.
template <typename A, typename Access>
parenlib::Sexp::t sexp_of_t(const any<A, Access>& p) {
    return sexp_of_any(parenlib::sexp_of<A>, p);
}

namespace detail {
template <typename A>
struct sides {
    A read;
    A write;
};
// The record reader over the two fields, its errors naming `location`.
template <typename A, typename Location>
constexpr auto sides_record = parenlib::record<sides<A>>(Location::name,
                                                         parenlib::field("read", &sides<A>::read),
                                                         parenlib::field("write",
                                                                         &sides<A>::write));
template <typename A, typename Access, typename Location>
any<A, Access> of_sexp(const parenlib::Sexp::t& s) {
    sides<A> r = sides_record<A, Location>.of_sexp(s);
    return any<A, Access>(std::move(r.read), std::move(r.write));
}
struct at_any {
    static constexpr std::string_view name = "read_write.any";
};
struct at_t {
    static constexpr std::string_view name = "read_write.t";
};
struct at_immutable {
    static constexpr std::string_view name = "read_write.Immutable.t";
};
struct at_read_only {
    static constexpr std::string_view name = "read_write.Read_only.t";
};
struct at_mutable {
    static constexpr std::string_view name = "read_write.Mutable.t";
};
}  // namespace detail

// The record reader, with the element's own converter: the fields in any order, each exactly
// once.
template <typename A, typename Access = immutable>
any<A, Access> any_of_sexp(const parenlib::Sexp::t& s) {
    return detail::of_sexp<A, Access, detail::at_any>(s);
}
template <typename A>
t<A> t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t<A>> = {}) {
    return detail::of_sexp<A, immutable, detail::at_t>(s);
}

namespace Immutable {
template <typename A>
t<A> t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t<A>> = {}) {
    return detail::of_sexp<A, immutable, detail::at_immutable>(s);
}
using Read_write::sexp_of_t;
}  // namespace Immutable
namespace Read_only {
template <typename A>
t<A> t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t<A>> = {}) {
    return detail::of_sexp<A, read_only, detail::at_read_only>(s);
}
using Read_write::sexp_of_t;
}  // namespace Read_only
namespace Mutable {
template <typename A>
t<A> t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t<A>> = {}) {
    return detail::of_sexp<A, read_write, detail::at_mutable>(s);
}
using Read_write::sexp_of_t;
}  // namespace Mutable

}  // namespace nimbic::Read_write
