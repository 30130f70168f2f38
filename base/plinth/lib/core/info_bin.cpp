/*
 * Converts infos to and from bytes by way of their evaluated message, one leading byte choosing
 * the constructor and its fields following. Sizing, writing and reading each spell out the same
 * layout, so a field added or reordered in one must change in the other two. Sizing and writing
 * keep a stack of pointers to messages not yet visited, while reading keeps a stack of half-built
 * constructors that finished messages are handed to. The info-level functions at the end force the
 * info, or wrap the message read, and leave the bytes to the message-level ones.
 */
#include "base/plinth/lib/core/info_bin.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "base/wirepack/lib/derived.hpp"

namespace plinth::Info {

namespace {
using namespace wirepack;
namespace Message = detail::Message;
using Message::t;
constexpr std::string_view message_name = "info.Message.t";
using Sexp_bin = detail::Sexp::Form;
using Position_bin = Bin<std::optional<Source_code_position::t>>;
using Count_bin = Bin<std::optional<int64_t>>;
}  // namespace

int64_t Message::bin_size_t(const t& m) {
    // Sums over a stack of borrowed pointers, so `m` must stay alive and unchanged during the
    // walk. Visiting order does not matter to a sum: a `Tag_t` around a `String` gives 1 +
    // size(tag) + 1 + size(text), whichever is taken first.
    int64_t total = 0;
    std::vector<const t*> todo{&m};
    auto nested = [&](const message_ptr& x) { todo.push_back(x.get()); };
    while (!todo.empty()) {
        const t* x = todo.back();
        todo.pop_back();
        total += 1;
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Could_not_construct> || std::is_same_v<C, Sexp>) {
                    total += Sexp_bin::size(c.sexp);
                } else if constexpr (std::is_same_v<C, String>) {
                    total += Bin<std::string>::size(c.text);
                } else if constexpr (std::is_same_v<C, Tag_sexp>) {
                    total += Bin<std::string>::size(c.tag) + Sexp_bin::size(c.sexp) +
                             Position_bin::size(c.here);
                } else if constexpr (std::is_same_v<C, Tag_t>) {
                    total += Bin<std::string>::size(c.tag);
                    nested(c.message);
                } else if constexpr (std::is_same_v<C, Tag_arg>) {
                    total += Bin<std::string>::size(c.tag) + Sexp_bin::size(c.sexp);
                    nested(c.message);
                } else if constexpr (std::is_same_v<C, Of_list>) {
                    total += Count_bin::size(c.max_items) +
                             Encoding::size_nat0(static_cast<int64_t>(c.messages.size()));
                    std::for_each(c.messages.begin(), c.messages.end(), nested);
                } else {
                    total += Bin<std::string>::size(c.backtrace);
                    nested(c.message);
                }
            },
            x->value);
    }
    return total;
}

sptr Message::bin_write_t_(sptr p, eptr e, const t& m) {
    // What remains to write, last first: messages, and the backtraces that follow theirs.
    std::vector<std::variant<const t*, const std::string*>> todo{&m};
    while (!todo.empty()) {
        // Copied out before the pop, which destroys the stack's own element.
        auto next = todo.back();
        todo.pop_back();
        // A string on the stack is a postponed backtrace, a bare field of a message already begun,
        // so it gets no index byte.
        if (auto* s = std::get_if<const std::string*>(&next)) {
            p = Bin<std::string>::write(p, e, **s);
            continue;
        }
        const t& x = *std::get<const t*>(next);
        // The index is the alternative's position in `variant`, and the reader's case labels 0 to
        // 7 rely on that same order.
        p = Encoding::write_byte(p, e, static_cast<unsigned char>(x.value.index()));
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Could_not_construct> || std::is_same_v<C, Sexp>) {
                    p = Sexp_bin::write(p, e, c.sexp);
                } else if constexpr (std::is_same_v<C, String>) {
                    p = Bin<std::string>::write(p, e, c.text);
                } else if constexpr (std::is_same_v<C, Tag_sexp>) {
                    p = Bin<std::string>::write(p, e, c.tag);
                    p = Sexp_bin::write(p, e, c.sexp);
                    p = Position_bin::write(p, e, c.here);
                } else if constexpr (std::is_same_v<C, Tag_t>) {
                    p = Bin<std::string>::write(p, e, c.tag);
                    todo.emplace_back(c.message.get());
                } else if constexpr (std::is_same_v<C, Tag_arg>) {
                    p = Bin<std::string>::write(p, e, c.tag);
                    p = Sexp_bin::write(p, e, c.sexp);
                    todo.emplace_back(c.message.get());
                } else if constexpr (std::is_same_v<C, Of_list>) {
                    p = Count_bin::write(p, e, c.max_items);
                    // The count goes before the items because the reader must know how many
                    // messages to wait for.
                    p = Encoding::write_nat0(p, e, static_cast<int64_t>(c.messages.size()));
                    // Pushed in reverse so that the first item is popped first: for items a, b, c
                    // the stack receives c, b, a, and a is written in full, nested messages
                    // included, before b.
                    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
                        todo.emplace_back(it->get());
                    }
                } else {
                    // Pushed beneath the message, so it is written only after the message and
                    // everything nested in it.
                    todo.emplace_back(&c.backtrace);
                    todo.emplace_back(c.message.get());
                }
            },
            x.value);
    }
    return p;
}

Message::t Message::bin_read_t_(sptr_ptr c, eptr e, parenlib::tag<t>) {
    constexpr auto start = Encoding::rewind::start;
    // A constructor still waiting for nested messages: Tag_t, Tag_arg and With_backtrace for
    // one, Of_list for `remaining`.
    struct open_message {
        std::variant<Tag_t, Tag_arg, Of_list, With_backtrace> partial;
        // Nested messages still to come; the constructor is complete when this reaches 0.
        int64_t remaining = 1;
    };
    std::vector<open_message> open;
    auto read_string = [&] { return Encoding::read_string<start>(*c, e); };
    while (true) {
        std::optional<t> done;
        switch (Encoding::read_byte(*c, e)) {
        case 0:
            done.emplace(Could_not_construct{Sexp_bin::read(c, e)});
            break;
        case 1:
            done.emplace(String{read_string()});
            break;
        case 2:
            done.emplace(Sexp{Sexp_bin::read(c, e)});
            break;
        case 3: {
            std::string tag = read_string();
            parenlib::Sexp::t sexp = Sexp_bin::read(c, e);
            done.emplace(Tag_sexp{std::move(tag), std::move(sexp), Position_bin::read(c, e)});
            break;
        }
        case 4:
            open.push_back({Tag_t{read_string(), nullptr}});
            break;
        case 5: {
            std::string tag = read_string();
            open.push_back({Tag_arg{std::move(tag), Sexp_bin::read(c, e), nullptr}});
            break;
        }
        case 6: {
            std::optional<int64_t> max_items = Count_bin::read(c, e);
            const int64_t n = Encoding::read_nat0<start>(*c, e);
            // An empty list is finished at once. Left open, it would take the next message in the
            // input as its own.
            if (n == 0) {
                done.emplace(Of_list{max_items, {}});
                break;
            }
            // The count comes from the input, so the reservation is also bounded by the bytes
            // left: a count of 1000 with 10 bytes remaining reserves room for 5.
            Of_list l{max_items, {}};
            // Each message takes at least two bytes.
            l.messages.reserve(static_cast<std::size_t>(std::min<int64_t>(n, (e - *c) / 2)));
            open.push_back({std::move(l), n});
            break;
        }
        case 7:
            // The backtrace stays empty here because its bytes come after those of the nested
            // message.
            open.push_back({With_backtrace{nullptr, {}}});
            break;
        default:
            Unsafe_read_c::raise_sum_tag(message_name);
        }
        // Hand each finished message to the constructor waiting for it.
        while (done && !open.empty()) {
            open_message& top = open.back();
            message_ptr m = share(std::move(*done));
            // Emptied so that, if the waiting constructor needs more messages, this loop ends and
            // the outer one reads the next.
            done.reset();
            std::visit(
                [&](auto& partial) {
                    using C = std::decay_t<decltype(partial)>;
                    if constexpr (std::is_same_v<C, Of_list>) {
                        partial.messages.push_back(std::move(m));
                    } else {
                        partial.message = std::move(m);
                    }
                    if constexpr (std::is_same_v<C, With_backtrace>) {
                        // The nested message has just been consumed, so the cursor now stands at
                        // the backtrace.
                        partial.backtrace = read_string();
                    }
                },
                top.partial);
            // Completion can cascade. For a `Tag_t` around a list of two strings, the first string
            // takes the list from 2 to 1 and reading goes on; the second takes it to 0, the
            // finished list becomes the tag's message, and the tag is finished too.
            if (--top.remaining == 0) {
                // The parts are moved out before the pop destroys them.
                done.emplace(
                    std::visit([](auto& partial) { return t(std::move(partial)); }, top.partial));
                open.pop_back();
            }
        }
        // Still set only when no constructor is waiting, so this is the outermost message.
        if (done) {
            return std::move(*done);
        }
    }
}

Message::t Message::bin_read_t__(sptr_ptr, eptr, int64_t, parenlib::tag<t>) {
    Unsafe_read_c::raise_variant_wrong_type(message_name);
}

int64_t bin_size_t(const Info::t& info) {
    // The returned pointer is a temporary that lives until the end of the full expression, which
    // keeps the message alive for the whole walk.
    return Message::bin_size_t(*detail::to_message(info));
}

sptr bin_write_t_(sptr p, eptr e, const Info::t& info) {
    return Message::bin_write_t_(p, e, *detail::to_message(info));
}

Info::t bin_read_t_(sptr_ptr c, eptr e, parenlib::tag<Info::t>) {
    // The info is built already evaluated, so no computation is left to run when it is later
    // rendered.
    return detail::of_message(Message::bin_read_t_(c, e));
}

Info::t bin_read_t__(sptr_ptr, eptr, int64_t, parenlib::tag<Info::t>) {
    Unsafe_read_c::raise_variant_wrong_type(message_name);
}

}  // namespace plinth::Info
