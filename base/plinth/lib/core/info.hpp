#pragma once

// Structured diagnostics, rendered only when somebody looks at them.
//
// An info is a shared handle to a message that is either already evaluated or a suspended
// computation. Building an info runs none of the caller's code and cannot fail; the first
// forcing runs the suspension once (under a lock, so two threads may force at once) and
// stores its message, which every copy of the handle then shares. A part whose code raises is
// replaced by `Could_not_construct` of the exception's S-expression; the other parts are
// unaffected. Values rendered later are captured by value (or shared ownership), never by
// reference.
//
// Text form: one line; a tag is followed by ": ", list items are joined by "; ", embedded
// S-expressions are in machine form. S-expression form: the human form of the message.

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/plinth/lib/core/source_code_position.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/small_pool.hpp"

namespace plinth::Info {

// The module's own building blocks; callers reach infos only through the builders and
// converters below.
namespace detail {

// The evaluated form of an info; the constructor order is part of the binary form.
namespace Message {
struct t;
using message_ptr = std::shared_ptr<const t>;

// A part that could not be built: the S-expression of the exception raised while building it.
struct Could_not_construct {
    parenlib::Sexp::t sexp;
};
struct String {
    std::string text;
};
struct Sexp {
    parenlib::Sexp::t sexp;
};
struct Tag_sexp {
    std::string tag;
    parenlib::Sexp::t sexp;
    std::optional<Source_code_position::t> here;
};
struct Tag_t {
    std::string tag;
    message_ptr message;
};
struct Tag_arg {
    std::string tag;
    parenlib::Sexp::t sexp;
    message_ptr message;
};
// `max_items`: how many items the text form shows before it only counts the rest.
struct Of_list {
    std::optional<int64_t> max_items;
    std::vector<message_ptr> messages;
};
struct With_backtrace {
    message_ptr message;
    std::string backtrace;
};

struct t {
    using variant = std::variant<Could_not_construct, String, Sexp, Tag_sexp, Tag_t, Tag_arg,
                                 Of_list, With_backtrace>;
    template <typename C>
    requires std::constructible_from<variant, C&&> t(C&& c) : value(std::forward<C>(c)) {}
    t(const t&) = default;
    t(t&&) noexcept = default;
    t& operator=(const t&) = default;
    t& operator=(t&&) noexcept = default;
    // Releases nested messages with an explicit stack, whatever their depth.
    ~t();

    variant value;
};
// Shares `m` as a nested message.
message_ptr share(t m);

// The renderings the info's own are built on.
namespace detail {
// The text pieces of `m` placed in front of `following`; a list's last item is followed by
// "; " when anything follows it.
std::vector<std::string> to_strings_hum(const t& m, std::vector<std::string> following);
// The one-line text form: the pieces of `m` in front of nothing, concatenated.
std::string to_string_hum(const t& m);
// The human S-expressions of `m` placed in front of `following`.
std::vector<parenlib::Sexp::t> to_sexps_hum(const t& m, std::vector<parenlib::Sexp::t> following);
// The human S-expression form: the only S-expression of the message, or the list of them.
parenlib::Sexp::t to_sexp_hum(const t& m);
// The structural form: (Could_not_construct s), (String text), (Tag_t tag m), ...
parenlib::Sexp::t sexp_of_t(const t& m);
}  // namespace detail
}  // namespace Message

}  // namespace detail

class t {
public:
    // Requires: `cell` is non-null. Use the builders below.
    class cell;
    explicit t(std::shared_ptr<cell> c) noexcept : cell_(std::move(c)) {}
    const std::shared_ptr<cell>& get_cell() const noexcept { return cell_; }
    // The cell, leaving `*this` empty: for a handle about to be dropped.
    std::shared_ptr<cell> take_cell() && noexcept { return std::move(cell_); }

private:
    std::shared_ptr<cell> cell_;
};

// The exception that carries an info; it renders as the info's own S-expression.
class Exn : public parenlib::Exception {
public:
    explicit Exn(t info) : info_(std::move(info)) {}
    const t& info() const noexcept { return info_; }

private:
    t info_;
};

// Builders. Each returns at once; the caller's code runs at the first forcing, under `protect`.

// `String` of `text`, already evaluated.
t of_string(std::string text);
// `String` of the forced lazy string.
t of_lazy(Plinth_lazy::t<std::string> text);
// `String` of `f()`.
t of_thunk(std::function<std::string()> f);

struct create_options {
    std::optional<Source_code_position::t> here = std::nullopt;
};
// `Tag_sexp (tag, sexp_of(value), here)`; the value is converted at the first forcing.
template <typename V, typename F>
t create(std::string tag, V value, F sexp_of, create_options options = {});
// `Tag_t (tag, message of info)`.
t tag(const t& info, std::string tag);
// `Tag_arg (tag, sexp_of(value), message of info)`.
template <typename V, typename F>
t tag_arg(const t& info, std::string tag, V value, F sexp_of);

struct of_list_options {
    std::optional<int64_t> max_items = std::nullopt;
};
// `Of_list (max_items, messages of the infos)`.
t of_list(std::vector<t> infos, of_list_options options = {});

// The backtrace of `of_exn`: `Get` takes the one the exception recorded when it was created.
struct Get {};
struct Given {
    std::string text;
};
struct of_exn_options {
    std::optional<std::variant<Get, Given>> backtrace = std::nullopt;
};
// An `Exn` without backtrace gives its very info; otherwise the exception's S-expression,
// computed at the first forcing, with the backtrace when one is asked for.
t of_exn(const std::exception_ptr& e, of_exn_options options = {});

// Conversions and readers.
std::exception_ptr to_exn(const t& info);
std::string to_string_hum(const t& info);
parenlib::Sexp::t sexp_of_t(const t& info);
// An info whose message is `Sexp` of `s`; never fails.
t t_of_sexp(const parenlib::Sexp::t& s);

namespace detail {
// The message of `info`, forcing it under protection; never raises.
Message::message_ptr to_message(const t& info);
// An evaluated info holding `m`.
t of_message(Message::t m);
// `f()`, or `Could_not_construct` of the S-expression of the exception it raises.
Message::t protect(const std::function<Message::t()>& f);
// Registers the rendering of `Exn`; called by the library's `init`.
void register_exn_converter();
// Forces `info`: the message its cell holds, which lives as long as the cell, or null when the
// forcing failed, with the failure's message in `failed`. Never raises but for want of memory.
// Infos built on other infos are forced bottom-up with an explicit stack, however deep.
const Message::t* force(const t& info, Message::message_ptr& failed);
}  // namespace detail

// ---- implementation ----

namespace detail {
struct forcing;

// The messages of a suspension's inputs, handed to its computation, which asks for each once.
// `get` gives input k's message: an input that reads other infos is forced before the
// computation runs, any other is forced by `get`. The message holds no count until `adopt`
// makes it own the input's cell, taking the input's handle over; `adopt` cannot raise, so a
// computation gets its messages first and adopts them last, and one that raises leaves every
// input in place for the next reading.
class input_messages {
public:
    // `forced`: the inputs' messages in order, or null for `get` to force them.
    input_messages(std::span<t> inputs, const Message::message_ptr* forced) noexcept
        : inputs_(inputs), forced_(forced) {}
    std::size_t size() const noexcept { return inputs_.size(); }
    Message::message_ptr get(std::size_t k) const;
    Message::message_ptr adopt(std::size_t k, Message::message_ptr m) noexcept;

private:
    std::span<t> inputs_;
    const Message::message_ptr* forced_;
};

// Drops the handles of `inputs`. A cell whose last handle goes gives up its own inputs before
// it dies, so a chain of any length is released in a loop.
void release_inputs(std::span<t> inputs) noexcept;
}  // namespace detail

// An info's cell: evaluated from the start, or a suspended computation (held by a derived
// cell, so that a suspension is one allocation) run once by the first forcing. A computation
// reads the infos it was built on, its inputs, only through their messages. The cell holds its
// message itself, a suspended one in the place its computation leaves, and hands it out as a
// pointer sharing the cell's ownership, so a forcing allocates nothing more.
class t::cell {
public:
    virtual ~cell() = default;
    cell(const cell&) = delete;
    cell& operator=(const cell&) = delete;

    friend struct detail::forcing;

protected:
    // `guarded`: the computation runs under `protect`. `nested`: it has inputs.
    cell(bool guarded, bool nested) noexcept : guarded_(guarded), nested_(nested) {}
    // Requires: called once, by an evaluated cell's constructor.
    void set_message(const detail::Message::t& m) noexcept {
        message_.store(&m, std::memory_order_relaxed);
    }
    // Whether the message is held for good; for the derived cell's destructor.
    bool forced() const noexcept { return message_.load(std::memory_order_relaxed) != nullptr; }

private:
    // The inputs of a suspended cell; read under the lock, or by the cell's last owner.
    virtual std::span<t> inputs() noexcept = 0;
    // The computation; only suspended cells are asked.
    virtual detail::Message::t compute(detail::input_messages& in) = 0;
    // Drops the computation and what it captured, and keeps `m` in its place.
    virtual const detail::Message::t& keep(detail::Message::t m) noexcept = 0;
    // The exception the computation renders, if it is one that renders an exception; asked
    // under the lock of a suspended cell.
    virtual const std::exception_ptr* rendered_exception() noexcept { return nullptr; }

    const bool guarded_;
    const bool nested_;
    // Set, with release order, once it points to the message held for good. A forcing checks
    // it before taking the lock, so a forced cell is read without one.
    std::atomic<const detail::Message::t*> message_{nullptr};
    std::mutex lock_;
};

namespace detail {
// A suspension's inputs: none, one, or a list (`std::vector<t>`).
using no_inputs = std::array<t, 0>;
using one_input = std::array<t, 1>;

template <typename Inputs, typename F>
class suspended_cell final : public t::cell {
public:
    template <typename G>
    suspended_cell(Inputs inputs, G&& f, bool guarded)
        : cell(guarded, !std::is_same_v<Inputs, no_inputs>),
          pending_(std::move(inputs), std::forward<G>(f)) {}
    ~suspended_cell() override {
        if (forced()) {
            std::destroy_at(&held_);
        } else {
            release();
            std::destroy_at(&pending_);
        }
    }

private:
    std::span<t> inputs() noexcept override { return pending_.inputs; }
    Message::t compute(input_messages& in) override { return pending_.f(in); }
    const Message::t& keep(Message::t m) noexcept override {
        release();
        std::destroy_at(&pending_);
        return *std::construct_at(&held_, std::move(m));
    }
    const std::exception_ptr* rendered_exception() noexcept override {
        if constexpr (requires(F & f) { f.exception; }) {
            return &pending_.f.exception;
        } else {
            return nullptr;
        }
    }
    void release() noexcept {
        if constexpr (!std::is_same_v<Inputs, no_inputs>) {
            release_inputs(pending_.inputs);
        }
    }
    struct pending {
        // A constructor of its own, which compiles to less than initialising the aggregate.
        template <typename G>
        pending(Inputs i, G&& g) : inputs(std::move(i)), f(std::forward<G>(g)) {}
        Inputs inputs;
        F f;
    };
    // The computation until the first forcing, then its message.
    union {
        pending pending_;
        Message::t held_;
    };
};

// An info whose message is `f(messages of inputs)` (under `protect` when `guarded`), computed
// at the first forcing. The cell comes from the small-object pool; `f` is moved into it, not
// copied on the way.
template <typename Inputs, typename F>
t suspension(Inputs inputs, F&& f, bool guarded) {
    using cell_t = suspended_cell<Inputs, std::remove_cvref_t<F>>;
    return t(std::allocate_shared<cell_t>(parenlib::Small_pool::allocator<cell_t>(),
                                          std::move(inputs), std::forward<F>(f), guarded));
}
template <typename Inputs, typename F>
t protected_suspension(Inputs inputs, F&& f) {
    return suspension(std::move(inputs), std::forward<F>(f), true);
}
}  // namespace detail

template <typename V, typename F>
t create(std::string tag, V value, F sexp_of, create_options options) {
    namespace Message = detail::Message;
    // Runs at most once: the tag and the position move into the message.
    return detail::protected_suspension(
        detail::no_inputs{},
        [tag = std::move(tag), value = std::move(value), sexp_of = std::move(sexp_of),
         here = std::move(options.here)](detail::input_messages&) mutable -> Message::t {
            parenlib::Sexp::t s = std::invoke(sexp_of, std::as_const(value));
            return {Message::Tag_sexp{std::move(tag), std::move(s), std::move(here)}};
        });
}

template <typename V, typename F>
t tag_arg(const t& info, std::string tag, V value, F sexp_of) {
    namespace Message = detail::Message;
    return detail::protected_suspension(
        detail::one_input{info},
        [tag = std::move(tag), value = std::move(value),
         sexp_of = std::move(sexp_of)](detail::input_messages& in) mutable -> Message::t {
            Message::message_ptr inner = in.get(0);
            parenlib::Sexp::t s = std::invoke(sexp_of, std::as_const(value));
            return {Message::Tag_arg{std::move(tag), std::move(s), in.adopt(0, std::move(inner))}};
        });
}

}  // namespace plinth::Info
