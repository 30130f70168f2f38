#pragma once

// Early exit from a computation: `with_return<R>(body)` calls body with a record whose
// `return_` ends exactly this call with a value. Each call has its own identity, so nested
// calls never catch each other's exits.

#include <memory>
#include <optional>
#include <utility>

#include "base/sexp/core/exception.hpp"

namespace plinth::With_return {

namespace detail {
// The exception that carries an early exit; `id` names the call it belongs to. No
// `with_return` other than its own catches it; uncaught, it renders as (Return).
class Return : public parenlib::Exception {
public:
    explicit Return(const void* id) noexcept : id_(id) {}
    const void* id() const noexcept { return id_; }

private:
    const void* id_;
};

// Registers the rendering of `Return`; called by the library's `init`.
void init();
}  // namespace detail

// The record handed to the body. Copies denote the same call; one kept after its call has
// ended still stores safely and raises an exit that nothing but a catch-all handles.
template <typename R>
class t {
public:
    // Ends the call of `with_return` that made this record, which then yields `v`.
    [[noreturn]] void return_(R v) const;

private:
    template <typename R2, typename F>
    friend R2 with_return(F&& body);
    struct cell {
        std::optional<R> value;
    };
    explicit t(std::shared_ptr<cell> c) : cell_(std::move(c)) {}
    std::shared_ptr<cell> cell_;
};

// Calls `body(record)`; yields its result, or the value given to `record.return_`. A body that
// swallows its own exit and finishes normally raises Failure "with_return exited normally
// despite return being called". Other exceptions pass through unchanged.
template <typename R, typename F>
R with_return(F&& body);

// ---- implementation ----

template <typename R>
void t<R>::return_(R v) const {
    cell_->value.emplace(std::move(v));
    throw detail::Return(cell_.get());
}

template <typename R, typename F>
R with_return(F&& body) {
    const t<R> record(std::make_shared<typename t<R>::cell>());
    try {
        R result = std::forward<F>(body)(record);
        if (record.cell_->value.has_value()) {
            throw parenlib::Failure("with_return exited normally despite return being called");
        }
        return result;
    } catch (const detail::Return& e) {
        if (e.id() != record.cell_.get()) {
            throw;
        }
        return std::move(*record.cell_->value);
    }
}

}  // namespace plinth::With_return
