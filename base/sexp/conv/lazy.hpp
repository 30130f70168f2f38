#pragma once

// Lazy values: a computation suspended until first forced, then run once and remembered.
// A computation that raises is remembered as failed and re-raises the same exception on every
// later force. Copies share the value. Not synchronised: force a value from one thread at a time.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Lazy {

// `Undefined` (base/sexp/core/exception.hpp) is raised when a value is forced while its own
// computation runs.

template <typename T>
class t {
public:
    // Forces the value: computes it on first use, then returns the remembered result.
    const T& force() const;
    // Whether the value has been computed successfully.
    bool is_val() const noexcept { return cell_->stage == phase::done; }

    template <typename F>
    friend t<std::invoke_result_t<F>> lazy_from_fun(F f);
    template <typename V>
    friend t<std::decay_t<V>> lazy_from_val(V&& v);

private:
    enum class phase { pending, running, done, failed };
    struct cell {
        phase stage = phase::pending;
        std::function<T()> compute;
        std::optional<T> value;
        std::exception_ptr error;
    };
    explicit t(std::shared_ptr<cell> c) : cell_(std::move(c)) {}
    std::shared_ptr<cell> cell_;
};

// A lazy value whose computation is `f`, run on the first force.
template <typename F>
t<std::invoke_result_t<F>> lazy_from_fun(F f);
// A lazy value that is already computed.
template <typename V>
t<std::decay_t<V>> lazy_from_val(V&& v);

template <typename T>
const T& force_val(const t<T>& l) {
    return l.force();
}
template <typename T>
bool lazy_is_val(const t<T>& l) noexcept {
    return l.is_val();
}

}  // namespace parenlib::Lazy

namespace parenlib::Conv {

// The element form of the forced value; the computation's exception passes out unchanged.
template <typename F, typename T>
Sexp::t sexp_of_lazy_t(F&& f, const Lazy::t<T>& l) {
    return std::invoke(std::forward<F>(f), l.force());
}
// An already computed value read with `f`, whose errors are raised here.
template <typename F>
auto lazy_t_of_sexp(F&& f, const Sexp::t& s) {
    return Lazy::lazy_from_val(std::invoke(std::forward<F>(f), s));
}

}  // namespace parenlib::Conv

namespace parenlib::Lazy {

// The lazy-value module's own names for the converters.
template <typename F, typename T>
Sexp::t sexp_of_t(F&& sexp_of_a, const t<T>& l) {
    return Conv::sexp_of_lazy_t(std::forward<F>(sexp_of_a), l);
}
template <typename F>
auto t_of_sexp(F&& a_of_sexp, const Sexp::t& s) {
    return Conv::lazy_t_of_sexp(std::forward<F>(a_of_sexp), s);
}

// ---- implementation ----

template <typename T>
const T& t<T>::force() const {
    cell& c = *cell_;
    switch (c.stage) {
    case phase::done:
        return *c.value;
    case phase::failed:
        std::rethrow_exception(c.error);
    case phase::running:
        throw Undefined();
    case phase::pending:
        break;
    }
    c.stage = phase::running;
    try {
        c.value.emplace(c.compute());
    } catch (...) {
        c.error = std::current_exception();
        c.stage = phase::failed;
        c.compute = nullptr;
        throw;
    }
    c.stage = phase::done;
    c.compute = nullptr;
    return *c.value;
}

template <typename F>
t<std::invoke_result_t<F>> lazy_from_fun(F f) {
    using T = std::invoke_result_t<F>;
    auto c = std::make_shared<typename t<T>::cell>();
    c->compute = std::move(f);
    return t<T>(std::move(c));
}

template <typename V>
t<std::decay_t<V>> lazy_from_val(V&& v) {
    using T = std::decay_t<V>;
    auto c = std::make_shared<typename t<T>::cell>();
    c->value.emplace(std::forward<V>(v));
    c->stage = t<T>::phase::done;
    return t<T>(std::move(c));
}

}  // namespace parenlib::Lazy
