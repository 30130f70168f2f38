#pragma once

// Array extensions: an indexed fold with the initial value first, a random split into a sample
// of a given proportion and the rest, and arrays whose type carries an access permission.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/prelude/common_bin.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth_extended::Extended_array {

// f(index, accumulator, element) from the first element to the last.
template <typename T, typename Acc, typename F>
Acc foldi(Acc init, const plinth::Array::t<T>& a, F&& f) {
    for (size_t i = 0; i < a.size(); ++i) {
        init = f(static_cast<int64_t>(i), std::move(init), a[i]);
    }
    return init;
}

// A random sample of floor(p * n + 0.5) elements of a copy of `a`, in random order, and the
// other elements. The copy is shuffled with `permute` from `s` only when the sample is not
// empty; otherwise no number is drawn and the rest keeps the order of `a`. p outside [0, 1]
// raises Failure "Array.random_split: p is out of bounds [0 1]".
template <typename T>
std::pair<plinth::Array::t<T>, plinth::Array::t<T>>
random_split(const plinth::Array::t<T>& a, double p, plinth::Plinth_random::State::t& s) {
    plinth::Array::t<T> c = plinth::Array::copy(a);
    if (p > 1.0 || p < 0.0) {
        throw parenlib::Failure("Array.random_split: p is out of bounds [0 1]");
    }
    const int64_t k = plinth::Float::iround_nearest_exn(p * static_cast<double>(c.size()));
    if (k == 0) {
        return {plinth::Array::t<T>{}, std::move(c)};
    }
    plinth::Array::permute(c, s);
    const auto n = static_cast<int64_t>(c.size());
    return {plinth::Array::slice(c, 0, k), plinth::Array::slice(c, k, n)};
}
// From the default random state.
template <typename T>
std::pair<plinth::Array::t<T>, plinth::Array::t<T>> random_split(const plinth::Array::t<T>& a,
                                                                 double p) {
    return random_split(a, p, plinth::Plinth_random::State::default_());
}
// The sample of `random_split`, drawing the same numbers.
template <typename T>
plinth::Array::t<T> random_sub(const plinth::Array::t<T>& a, double p,
                               plinth::Plinth_random::State::t& s) {
    return random_split(a, p, s).first;
}
template <typename T>
plinth::Array::t<T> random_sub(const plinth::Array::t<T>& a, double p) {
    return random_split(a, p).first;
}

// Arrays whose type states what their holder may do: `read_only` (read), `read_write` (read
// and change in place) or `immutable` (read; nobody can change the elements). The permission
// exists only in the type. An `any<T, P>` is a handle to the storage of a plain array: copies
// of the handle share the storage, `of_array` and `to_array` share it with a plain array held
// through a `std::shared_ptr`, and the operations that make a new array make fresh storage,
// whose permission the caller chooses (first template argument). Every handle converts to a
// `read_only` view of the same storage; nothing but fresh storage becomes `immutable`.
namespace Access_control {

using plinth::Common::immutable;
using plinth::Common::read_only;
using plinth::Common::read_write;

template <typename P>
concept permission = plinth::Common::access_type<P>;

namespace detail {
struct access;
}

template <typename T, permission P>
class any {
public:
    // The `read_only` view of a handle of any permission.
    template <permission Q>
    requires std::same_as<P, read_only> &&(!std::same_as<Q, read_only>)
        any(const any<T, Q>& other)  // NOLINT(google-explicit-constructor)
        : storage_(other.storage_) {}

private:
    template <typename U, permission Q>
    friend class any;
    friend struct detail::access;

    explicit any(std::shared_ptr<plinth::Array::t<T>> s) : storage_(std::move(s)) {}
    std::shared_ptr<plinth::Array::t<T>> storage_;
};

namespace detail {
// The storage behind handles, for this module's operations only.
struct access {
    template <typename T, permission P>
    static const std::shared_ptr<plinth::Array::t<T>>& handle(const any<T, P>& a) {
        return a.storage_;
    }
    template <permission P, typename T>
    static any<T, P> make(std::shared_ptr<plinth::Array::t<T>> s) {
        return any<T, P>(std::move(s));
    }
};
template <typename T, permission P>
plinth::Array::t<T>& storage(const any<T, P>& a) {
    return *access::handle(a);
}
template <permission R, typename T>
any<T, R> fresh(plinth::Array::t<T> a) {
    return access::make<R>(std::make_shared<plinth::Array::t<T>>(std::move(a)));
}
template <typename P>
concept shareable = std::same_as<P, read_write> || std::same_as<P, read_only>;
template <typename T, permission P>
void check_index(const any<T, P>& a, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(detail::storage(a).size())) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
}
}  // namespace detail

template <permission R, typename T>
any<T, R> create(int64_t len, const T& x) {
    return detail::fresh<R>(plinth::Array::create(len, x));
}
template <permission R, typename F>
auto init(int64_t n, F&& f) {
    return detail::fresh<R>(plinth::Array::init(n, std::forward<F>(f)));
}
// Shares the plain array's storage.
template <permission R, typename T>
requires detail::shareable<R> any<T, R> of_array(std::shared_ptr<plinth::Array::t<T>> a) {
    return detail::access::make<R>(std::move(a));
}
template <permission R, typename T>
any<T, R> of_array_copy(const plinth::Array::t<T>& a) {
    return detail::fresh<R>(plinth::Array::copy(a));
}
template <typename T, permission P>
plinth::Array::t<T> to_array_copy(const any<T, P>& a) {
    return plinth::Array::copy(detail::storage(a));
}
// Shares the storage with the plain array returned.
template <typename T>
std::shared_ptr<plinth::Array::t<T>> to_array(const any<T, read_write>& a) {
    return detail::access::handle(a);
}

// Invalid_argument "index out of bounds" outside [0, length).
template <typename T, permission P>
const T& get(const any<T, P>& a, int64_t i) {
    detail::check_index(a, i);
    return detail::storage(a)[static_cast<size_t>(i)];
}
template <typename T>
void set(const any<T, read_write>& a, int64_t i, std::type_identity_t<T> x) {
    detail::check_index(a, i);
    detail::storage(a)[static_cast<size_t>(i)] = std::move(x);
}
template <permission R, typename T, permission P1, permission P2>
any<T, R> append(const any<T, P1>& a, const any<T, P2>& b) {
    return detail::fresh<R>(plinth::Array::append(detail::storage(a), detail::storage(b)));
}
template <permission R, typename T, permission P>
any<T, R> copy(const any<T, P>& a) {
    return detail::fresh<R>(plinth::Array::copy(detail::storage(a)));
}
// The array module's function `name` over a function `f`, its answer a fresh array of
// permission R.
#define PLINTH_EXTENDED_ARRAY_FRESH(name)                                                          \
    template <permission R, typename T, permission P, typename F>                                  \
    auto name(const any<T, P>& a, F&& f) {                                                         \
        return detail::fresh<R>(plinth::Array::name(detail::storage(a), std::forward<F>(f)));      \
    }
PLINTH_EXTENDED_ARRAY_FRESH(map)
PLINTH_EXTENDED_ARRAY_FRESH(mapi)
PLINTH_EXTENDED_ARRAY_FRESH(filter_map)
PLINTH_EXTENDED_ARRAY_FRESH(filter_mapi)
#undef PLINTH_EXTENDED_ARRAY_FRESH
template <typename T, permission P, typename F>
void iteri(const any<T, P>& a, F&& f) {
    plinth::Array::iteri(detail::storage(a), std::forward<F>(f));
}
template <permission R, typename T, permission P>
any<T, R> filter_opt(const any<std::optional<T>, P>& a) {
    return detail::fresh<R>(plinth::Array::filter_opt(detail::storage(a)));
}
template <permission R, typename A, typename B, permission P1, permission P2, typename F>
auto map2_exn(const any<A, P1>& a, const any<B, P2>& b, F&& f) {
    return detail::fresh<R>(
        plinth::Array::map2_exn(detail::storage(a), detail::storage(b), std::forward<F>(f)));
}
template <typename T, permission P, typename F>
std::optional<std::pair<int64_t, T>> findi(const any<T, P>& a, F&& f) {
    return plinth::Array::findi(detail::storage(a), std::forward<F>(f));
}
// Writes into `dst` only; the source may have any permission.
template <typename T, permission P>
void blit(const any<T, P>& src, int64_t src_pos, const any<T, read_write>& dst, int64_t dst_pos,
          int64_t len) {
    plinth::Array::blit(detail::storage(src), src_pos, detail::storage(dst), dst_pos, len);
}
template <typename T>
void permute(const any<T, read_write>& a, plinth::Plinth_random::State::t& s) {
    plinth::Array::permute(detail::storage(a), s);
}
template <typename T>
void permute(const any<T, read_write>& a) {
    plinth::Array::permute(detail::storage(a));
}
template <typename T>
void fill(const any<T, read_write>& a, int64_t start, int64_t len, std::type_identity_t<T> x) {
    plinth::Array::fill(detail::storage(a), start, len, x);
}
template <permission R, typename T>
any<T, R> of_list(const plinth::List::t<T>& l) {
    return detail::fresh<R>(plinth::Array::of_list(l));
}
template <typename T, permission P>
bool mem(const any<T, P>& a, const std::type_identity_t<T>& x) {
    return plinth::Array::mem(detail::storage(a), x);
}
template <typename T, permission P>
int64_t length(const any<T, P>& a) {
    return plinth::Array::length(detail::storage(a));
}
template <typename T, permission P>
bool is_empty(const any<T, P>& a) {
    return plinth::Array::is_empty(detail::storage(a));
}
template <typename T, permission P, typename F>
void iter(const any<T, P>& a, F&& f) {
    plinth::Array::iter(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P, typename Acc, typename F>
Acc fold(const any<T, P>& a, Acc init, F&& f) {
    return plinth::Array::fold(detail::storage(a), std::move(init), std::forward<F>(f));
}
template <typename T, permission P, typename F>
bool exists(const any<T, P>& a, F&& f) {
    return plinth::Array::exists(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P, typename F>
bool for_all(const any<T, P>& a, F&& f) {
    return plinth::Array::for_all(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P, typename F>
int64_t count(const any<T, P>& a, F&& f) {
    return plinth::Array::count(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P, typename F>
std::optional<T> find(const any<T, P>& a, F&& f) {
    return plinth::Array::find(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P, typename F>
auto find_map(const any<T, P>& a, F&& f) {
    return plinth::Array::find_map(detail::storage(a), std::forward<F>(f));
}
template <typename T, permission P>
plinth::List::t<T> to_list(const any<T, P>& a) {
    return plinth::Array::to_list(detail::storage(a));
}

// The plain array's forms, whatever the permission: the S-expression list of the elements, and
// the element count then the elements. Readers make fresh storage. The element's converters
// come first.
template <typename T, permission P, typename F>
parenlib::Sexp::t sexp_of_any(F&& sexp_of_elt, const any<T, P>& a) {
    return plinth::Array::sexp_of_t(std::forward<F>(sexp_of_elt), detail::storage(a));
}
template <permission P, typename F>
auto any_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s) {
    return detail::fresh<P>(plinth::Array::t_of_sexp(std::forward<F>(elt_of_sexp), s));
}

namespace detail {
template <typename T, permission P, typename El>
struct binable_description {
    using t = any<T, P>;
    using Repr = wirepack::Form::array<El>;
    static const plinth::Array::t<T>& to_binable(const t& a) { return detail::storage(a); }
    static t of_binable(plinth::Array::t<T> a) { return fresh<P>(std::move(a)); }
};
}  // namespace detail
// The binary converters (`bin_size_t` ... `bin_t`) of `any<T, P>` from the element's form.
template <typename T, permission P, typename El = wirepack::Bin<T>>
using Bin_io_any =
    wirepack::Binable::S<any<T, P>,
                         wirepack::Utils::Make_binable<detail::binable_description<T, P, El>>>;

// The handle types of each permission, with their converters.
#define PLINTH_EXTENDED_ARRAY_PERMISSION(PERM)                                                     \
    template <typename T>                                                                          \
    using t = any<T, PERM>;                                                                        \
    template <typename T, typename F>                                                              \
    parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const any<T, PERM>& a) {                          \
        return sexp_of_any(std::forward<F>(sexp_of_elt), a);                                       \
    }                                                                                              \
    template <typename F>                                                                          \
    auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s) {                                  \
        return any_of_sexp<PERM>(std::forward<F>(elt_of_sexp), s);                                 \
    }                                                                                              \
    template <typename T, typename El = wirepack::Bin<T>>                                          \
    using Bin_io = Bin_io_any<T, PERM, El>;

namespace Immutable {
PLINTH_EXTENDED_ARRAY_PERMISSION(immutable)
}
namespace Read_only {
PLINTH_EXTENDED_ARRAY_PERMISSION(read_only)
}
namespace Read_write {
PLINTH_EXTENDED_ARRAY_PERMISSION(read_write)
}
#undef PLINTH_EXTENDED_ARRAY_PERMISSION

// `t` is `Immutable::t`, with its converters.
template <typename T>
using t = Immutable::t<T>;
using Immutable::Bin_io;
using Immutable::sexp_of_t;
using Immutable::t_of_sexp;

}  // namespace Access_control

}  // namespace plinth_extended::Extended_array
