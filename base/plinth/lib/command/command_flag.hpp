#pragma once

// Flags of a basic command and the kinds that decide how often a flag may appear and what
// value it yields. Applying a kind to a flag's name makes fresh value cells: a declared flag
// owns its state for one parse, and a second parse starts from what the first stored.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/command/command_arg_type.hpp"
#include "base/plinth/lib/core/exn.hpp"

namespace plinth::Command::Flag {

// The flag takes no word; records itself and returns the (possibly extended) environment.
struct No_arg {
    std::function<Env::t(const Env::t&)> f;
};
// The flag takes the next word.
struct Arg {
    std::function<Env::t(const std::string&, const Env::t&)> f;
    std::optional<completion> complete;
};
// The flag takes every remaining word.
struct Rest {
    std::function<void(const std::vector<std::string>&)> f;
};
using action = std::variant<No_arg, Arg, Rest>;

struct Optional {};
// The check run after the last word; it fails when a required value is missing.
struct Required {
    std::function<void()> check;
};
using check_available = std::variant<Optional, Required>;

struct t {
    std::string name;
    std::vector<std::string> aliases;
    Flag::action action;
    std::string doc;
    Flag::check_available check_available;
};

template <typename T>
struct kind_result {
    Flag::action action;
    // Called after the whole command line has been consumed.
    std::function<T()> read;
    bool optional;
};
// From the normalised flag name to its action, reader and optionality.
template <typename T>
using kind = std::function<kind_result<T>(const std::string& name)>;

// "missing required flag: NAME" when absent; "flag NAME passed more than once" when repeated.
template <typename T>
kind<T> required(Arg_type::t<T> a);
template <typename T>
kind<std::optional<T>> optional(Arg_type::t<T> a);
template <typename T>
kind<T> optional_with_default(T default_, Arg_type::t<T> a);
// The values in command-line order.
template <typename T>
kind<std::vector<T>> listed(Arg_type::t<T> a);
kind<bool> no_arg();
// When present, `value` is also stored under `key`, replacing what it held.
template <typename V>
kind<bool> no_arg_register(Env::key<V> key, V value);
// Calls `exit`, which does not return, when the flag is met.
kind<std::monostate> no_arg_abort(std::function<void()> exit);
// The words that followed the flag; none when it was not given.
kind<std::optional<std::vector<std::string>>> escape();

}  // namespace plinth::Command::Flag

namespace plinth::Command {
// `lookup_expand` over every flag name and every alias, each its own entry (a prefix of both a
// name and an alias of one flag is ambiguous); failure "multiple flags named NAME" when a
// name or alias repeats.
Result::t<std::pair<std::string, Flag::t>, std::string>
lookup_expand_with_aliases(const std::map<std::string, Flag::t>& flags, const std::string& word,
                           Key_type::t k);
}  // namespace plinth::Command

namespace plinth::Command::Flag {

// ---- implementation ----

namespace detail {
// A cell for one value: a second store is "flag NAME passed more than once".
template <typename T>
struct once_cell {
    std::string name;
    std::optional<T> value;
    void store(T v) {
        if (value) {
            die("flag %s passed more than once", name);
        }
        value = std::move(v);
    }
};
// The shared `Arg` action: parse, store, then fold into the type's key.
template <typename T>
Arg arg_action(const std::string& name, const Arg_type::t<T>& a, std::function<void(T)> store) {
    return Arg{[name, a, store](const std::string& w, const Env::t& env) {
                   Result::t<T, std::exception_ptr> r = a.parse(w);
                   if (r.is_error()) {
                       die("failed to parse %s value %S.\n%s", name, w,
                           ::plinth::Exn::to_string(r.error_value()));
                   }
                   store(r.ok_value());
                   return a.key ? a.key(env, r.ok_value()) : env;
               },
               a.complete};
}
template <typename T>
kind<T> of_once_cell(Arg_type::t<T> a, std::optional<T> default_) {
    return [a, default_](const std::string& name) {
        auto cell = std::make_shared<once_cell<T>>(once_cell<T>{name, std::nullopt});
        return kind_result<T>{arg_action<T>(name, a, [cell](T v) { cell->store(std::move(v)); }),
                              [cell, default_]() -> T {
                                  if (cell->value) {
                                      return *cell->value;
                                  }
                                  if (default_) {
                                      return *default_;
                                  }
                                  die("missing required flag: %s", cell->name);
                              },
                              default_.has_value()};
    };
}
kind<bool> no_arg_with(std::function<Env::t(const Env::t&)> extend);
}  // namespace detail

template <typename T>
kind<T> required(Arg_type::t<T> a) {
    return detail::of_once_cell<T>(std::move(a), std::nullopt);
}

template <typename T>
kind<T> optional_with_default(T default_, Arg_type::t<T> a) {
    return detail::of_once_cell<T>(std::move(a), std::move(default_));
}

template <typename T>
kind<std::optional<T>> optional(Arg_type::t<T> a) {
    return [a](const std::string& name) {
        auto cell =
            std::make_shared<detail::once_cell<T>>(detail::once_cell<T>{name, std::nullopt});
        return kind_result<std::optional<T>>{
            detail::arg_action<T>(name, a, [cell](T v) { cell->store(std::move(v)); }),
            [cell] { return cell->value; }, true};
    };
}

template <typename T>
kind<std::vector<T>> listed(Arg_type::t<T> a) {
    return [a](const std::string& name) {
        auto cell = std::make_shared<std::vector<T>>();
        return kind_result<std::vector<T>>{
            detail::arg_action<T>(name, a, [cell](T v) { cell->push_back(std::move(v)); }),
            [cell] { return *cell; }, true};
    };
}

template <typename V>
kind<bool> no_arg_register(Env::key<V> key, V value) {
    return detail::no_arg_with(
        [key, value](const Env::t& env) { return Env::add(env, key, value); });
}

}  // namespace plinth::Command::Flag
