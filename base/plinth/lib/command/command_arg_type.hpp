#pragma once

// The leaf vocabulary of the command-line framework: the parse environment, parse failures,
// argument types (one word to a typed value, with shell completion), and the names of flags
// and subcommands with their lookup by exact name or unique prefix.

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/utility/univ_map.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Command {

// The values that flags and anonymous arguments record while one command line is parsed.
namespace Env {
using t = Univ_map::t;
template <typename T>
using key = Univ_map::Key::t<T>;
// `e` with `v` under `k`, replacing what it held.
template <typename T>
t add(const t& e, const key<T>& k, T v) {
    return Univ_map::set(e, k, std::move(v));
}
}  // namespace Env

// A plain key whose values print as "<opaque>".
template <typename T>
Env::key<T> key_create(std::string name) {
    return Univ_map::Key::create<T>(std::move(name),
                                    [](const T&) { return parenlib::Sexp::atom("<opaque>"); });
}

// An error of the user on the command line, carrying the message shown to them.
class Failed_to_parse_command_line
    : public parenlib::Exn_magic::exn<Failed_to_parse_command_line, std::string> {
public:
    using exn::exn;
    const std::string& message() const { return parenlib::Exn_magic::magic_field<1>(*this); }
};

// Raises Failed_to_parse_command_line with the formatted message.
template <typename... Args>
[[noreturn]] void die(std::string_view fmt, const Args&... args) {
    throw Failed_to_parse_command_line(parenlib::format(fmt, args...));
}

// Candidates for a partly typed word, given the environment parsed so far.
using completion = std::function<std::vector<std::string>(const Env::t&, const std::string&)>;

namespace Arg_type {
template <typename T>
struct t {
    // Never raises: an exception of the conversion is the error.
    std::function<Result::t<T, std::exception_ptr>(const std::string&)> parse;
    std::optional<completion> complete;
    // Folds a parsed value into the environment under the type's accumulating key; empty when
    // the type has none.
    std::function<Env::t(const Env::t&, const T&)> key;
};

struct create_options {
    std::optional<completion> complete;
};
template <typename T>
t<T> create(std::function<T(const std::string&)> of_string, create_options o = {});
// As `create`, every parsed value also being folded in under `key`.
template <typename T, typename A>
t<T> create(std::function<T(const std::string&)> of_string, Univ_map::With_fold::Key::t<A, T> key,
            create_options o = {});
// Exact lookup of the word; an unknown word fails with "valid arguments: {k1,k2,...}";
// completes to the keys that begin with the partial word, in ascending order.
template <typename T>
t<T> of_map(std::map<std::string, T> m);
// As `of_map`, every parsed value also being folded in under `key`.
template <typename T, typename A>
t<T> of_map(std::map<std::string, T> m, Univ_map::With_fold::Key::t<A, T> key);
}  // namespace Arg_type

Arg_type::t<std::string> string();
Arg_type::t<int64_t> int_();
Arg_type::t<double> float_();
Arg_type::t<bool> bool_();
Arg_type::t<Date::t> date();
Arg_type::t<Span::t> time_span();
// A file name, completed by the shell's own file-name completion.
Arg_type::t<std::string> file();

namespace Key_type {
enum class t { Subcommand, Flag };
std::string to_string(t k);
}  // namespace Key_type

// Failure "KIND NAME contains an underscore. Use a dash instead." when it does.
void assert_no_underscores(Key_type::t k, const std::string& name);
// A flag name gets a leading "-"; a subcommand name stays as it is.
std::string normalize(Key_type::t k, const std::string& name);
// The entry named `word` exactly, else the one entry that `word` begins; otherwise the error
// "unknown KIND WORD" or "KIND WORD is an ambiguous prefix: K1, K2".
template <typename V>
Result::t<std::pair<std::string, V>, std::string>
lookup_expand(const std::map<std::string, V>& m, const std::string& word, Key_type::t k);

// ---- implementation ----

namespace detail {
// The matching keys in ascending order, or none when `word` is a key.
Result::t<std::string, std::string> expand_key(const std::vector<std::string>& keys,
                                               const std::string& word, Key_type::t k);
std::vector<std::string> keys_with_prefix(const std::vector<std::string>& keys,
                                          const std::string& prefix);
}  // namespace detail

template <typename T>
Arg_type::t<T> Arg_type::create(std::function<T(const std::string&)> of_string, create_options o) {
    return {[f = std::move(of_string)](const std::string& w) -> Result::t<T, std::exception_ptr> {
                try {
                    return Result::Ok(f(w));
                } catch (...) {
                    return Result::Error(std::current_exception());
                }
            },
            std::move(o.complete),
            {}};
}

template <typename T, typename A>
Arg_type::t<T> Arg_type::create(std::function<T(const std::string&)> of_string,
                                Univ_map::With_fold::Key::t<A, T> key, create_options o) {
    t<T> a = create(std::move(of_string), std::move(o));
    a.key = [key = std::move(key)](const Env::t& env, const T& v) {
        return Univ_map::With_fold::add(env, key, v);
    };
    return a;
}

namespace detail {
// The lookup of `of_map` and its completion.
template <typename T>
std::pair<std::function<T(const std::string&)>, Arg_type::create_options>
map_lookup(std::map<std::string, T> m) {
    std::vector<std::string> keys;
    for (const auto& kv : m) {
        keys.push_back(kv.first);
    }
    auto convert = [m = std::move(m), keys](const std::string& w) -> T {
        if (auto it = m.find(w); it != m.end()) {
            return it->second;
        }
        std::string joined;
        for (size_t i = 0; i < keys.size(); ++i) {
            joined += (i == 0 ? "" : ",") + keys[i];
        }
        Plinth_printf::failwithf("valid arguments: {%s}", joined);
    };
    return {convert, {.complete = [keys](const Env::t&, const std::string& part) {
                return keys_with_prefix(keys, part);
            }}};
}
}  // namespace detail

template <typename T>
Arg_type::t<T> Arg_type::of_map(std::map<std::string, T> m) {
    auto [convert, o] = detail::map_lookup(std::move(m));
    return create<T>(std::move(convert), std::move(o));
}

template <typename T, typename A>
Arg_type::t<T> Arg_type::of_map(std::map<std::string, T> m, Univ_map::With_fold::Key::t<A, T> key) {
    auto [convert, o] = detail::map_lookup(std::move(m));
    return create<T>(std::move(convert), std::move(key), std::move(o));
}

template <typename V>
Result::t<std::pair<std::string, V>, std::string>
lookup_expand(const std::map<std::string, V>& m, const std::string& word, Key_type::t k) {
    std::vector<std::string> keys;
    for (const auto& kv : m) {
        keys.push_back(kv.first);
    }
    Result::t<std::string, std::string> r = detail::expand_key(keys, word, k);
    if (r.is_error()) {
        return Result::Error(r.error_value());
    }
    return Result::Ok(std::pair<std::string, V>(r.ok_value(), m.at(r.ok_value())));
}

}  // namespace plinth::Command
