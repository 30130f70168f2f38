#include "base/plinth/lib/core/info.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

// How it works: an info's cell is either evaluated from the start (`message_` set) or a
// derived cell holding a computation; its lock lets the first successful forcing put the
// message in the computation's place and set `message_`. A computation that raises
// (only those of `of_exn` can: the others run under `protect`) stores nothing, so every reading
// catches the same failure anew.

namespace plinth::Info {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using sexp = parenlib::Sexp::t;

namespace Message = detail::Message;
using Message::share;

template <typename F>
t suspension(F&& f) {
    return detail::suspension(std::forward<F>(f), false);
}

// The exception's registered S-expression; a rendering that itself raises falls back to the
// exception's generic name, so that diagnostics never fail to render.
sexp safe_sexp_of_exn(const std::exception_ptr& e) {
    try {
        return parenlib::Conv::sexp_of_exn(e);
    } catch (...) {
        // Dropped on purpose: the failure to render is shown as the generic name below.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return list({atom(typeid(x).name())});
        } catch (...) {
            return list({atom("unknown")});
        }
    }
}

Message::t could_not_construct(const std::exception_ptr& e) {
    return {Message::Could_not_construct{safe_sexp_of_exn(e)}};
}

}  // namespace

// ---- text form ----

namespace detail::Message {

message_ptr share(t m) {
    // Not made const: the destructor may move the children out of a last reference.
    return std::make_shared<t>(std::move(m));
}

namespace {

// The alternatives that hold nested messages: a list's items or one `message`.
template <typename C>
constexpr bool nesting_v = std::is_same_v<C, Tag_t> || std::is_same_v<C, Tag_arg> ||
                           std::is_same_v<C, With_backtrace> || std::is_same_v<C, Of_list>;

bool nests(const t& m) {
    return std::visit([](const auto& c) { return nesting_v<std::decay_t<decltype(c)>>; }, m.value);
}

// Moves the nested messages of `m` to `out`.
void take_children(t& m, std::vector<message_ptr>& out) {
    std::visit(
        [&out](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (nesting_v<C> && !std::is_same_v<C, Of_list>) {
                if (c.message != nullptr) {
                    out.push_back(std::move(c.message));
                }
            } else if constexpr (std::is_same_v<C, Of_list>) {
                if (out.empty()) {
                    // The items become the pending list as they are, without copying.
                    out.swap(c.messages);
                } else {
                    out.insert(out.end(), std::make_move_iterator(c.messages.begin()),
                               std::make_move_iterator(c.messages.end()));
                }
                c.messages.clear();
            }
        },
        m.value);
}

}  // namespace

t::~t() {
    if (!nests(*this)) {
        return;
    }
    std::vector<message_ptr> pending;
    take_children(*this, pending);
    while (!pending.empty()) {
        message_ptr next = std::move(pending.back());
        pending.pop_back();
        if (next.use_count() == 1) {
            // The last owner: empty it before it dies, so its destructor has nothing nested.
            take_children(const_cast<t&>(*next), pending);
        }
    }
}

namespace {

// The text pieces are written front to back into a sink, whose `put` takes each piece (and
// `put_mach` each S-expression's machine form, one piece). A list item is followed by "; " only
// when any piece follows it, so its separator waits for the next piece; separators waiting together
// all go out then, and those still waiting at the end are dropped. The work stack holds what
// remains to be written, the next part on top.
struct text_task {
    enum kind { piece, message, separator, more, items } what;
    std::string_view text;
    const t* m = nullptr;
    const message_ptr* item = nullptr;  // of `items`: the first item left to write
    int64_t count = 0;                  // of `more`: the items not shown; of `items`: those left
};

template <typename Sink>
struct text_writer {
    using task = text_task;
    // `work` starts empty; the caller may keep it from one writing to the next.
    text_writer(Sink& s, std::vector<task>& w) : sink(s), work(w) {}

    Sink& sink;
    std::vector<task>& work;
    int64_t waiting_separators = 0;

    // Sends out the separators waiting for the next piece.
    void flush() {
        for (; waiting_separators > 0; --waiting_separators) {
            sink.put("; ");
        }
    }
    void write(std::string_view s) {
        flush();
        sink.put(s);
    }
    void write_mach(const parenlib::Sexp::t& s) {
        flush();
        // A plain atom, the usual value, is its own machine form.
        if (s.is_atom() && !parenlib::Sexp::must_escape(s.text())) {
            sink.put(s.text());
        } else {
            sink.put_mach(s);
        }
    }

    // Writes the parts of `m` up to its nested message, if any, and leaves that message and
    // what follows it on the stack.
    void expand(const t& m) {
        std::visit(
            [this](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Could_not_construct>) {
                    write("could not construct info: ");
                    write_mach(c.sexp);
                } else if constexpr (std::is_same_v<C, String>) {
                    write(c.text);
                } else if constexpr (std::is_same_v<C, Sexp>) {
                    write_mach(c.sexp);
                } else if constexpr (std::is_same_v<C, Tag_sexp>) {
                    write(c.tag);
                    write(": ");
                    write_mach(c.sexp);
                } else if constexpr (std::is_same_v<C, Tag_t>) {
                    write(c.tag);
                    write(": ");
                    work.push_back({task::message, {}, c.message.get()});
                } else if constexpr (std::is_same_v<C, Tag_arg>) {
                    write(c.tag);
                    write(": ");
                    write_mach(c.sexp);
                    write(": ");
                    work.push_back({task::message, {}, c.message.get()});
                } else if constexpr (std::is_same_v<C, With_backtrace>) {
                    work.push_back({task::piece, c.backtrace});
                    work.push_back({task::piece, "\nBacktrace:\n"});
                    work.push_back({task::message, {}, c.message.get()});
                } else {
                    expand_list(c);
                }
            },
            m.value);
    }

    // Each item followed by a separator, then the count of the items not shown.
    void expand_list(const Of_list& l) {
        const int64_t length = static_cast<int64_t>(l.messages.size());
        int64_t shown = length;
        if (l.max_items.has_value() && length > *l.max_items) {
            // A count of zero or less shows nothing; the rest is still counted as the length
            // minus the count, wrapping rather than overflowing for a count read from outside.
            shown = std::max<int64_t>(*l.max_items, 0);
            const auto rest = static_cast<int64_t>(static_cast<uint64_t>(length) -
                                                   static_cast<uint64_t>(*l.max_items));
            work.push_back({task::separator, {}});
            work.push_back({task::more, {}, nullptr, nullptr, rest});
        }
        write_items(l.messages.data(), shown);
    }

    // Writes the items from `item` on, each followed by a separator, until one with a nested
    // message: that one goes on the stack above its separator and the items after it.
    void write_items(const message_ptr* item, int64_t left) {
        for (; left > 0; ++item, --left) {
            const t& m = **item;
            if (nests(m)) {
                if (left > 1) {
                    work.push_back({task::items, {}, nullptr, item + 1, left - 1});
                }
                work.push_back({task::separator, {}});
                work.push_back({task::message, {}, &m});
                return;
            }
            expand(m);
            ++waiting_separators;
        }
    }

    void run(const t& m) {
        work.push_back({task::message, {}, &m});
        while (!work.empty()) {
            const task next_task = work.back();
            work.pop_back();
            switch (next_task.what) {
            case task::piece:
                write(next_task.text);
                break;
            case task::separator:
                ++waiting_separators;
                break;
            case task::more:
                write("and " + std::to_string(next_task.count) + " more info");
                break;
            case task::message:
                expand(*next_task.m);
                break;
            case task::items:
                write_items(next_task.item, next_task.count);
                break;
            }
        }
    }
};

// Every piece its own string.
struct pieces_sink {
    std::vector<std::string> pieces;
    void put(std::string_view s) { pieces.emplace_back(s); }
    void put_mach(const parenlib::Sexp::t& s) {
        parenlib::Sexp::to_buffer_mach(pieces.emplace_back(), s);
    }
};

// The pieces concatenated: the first `length` bytes of `buffer`, whose whole size is written
// into directly, so that a piece costs a copy and no call into the string.
struct concatenating_sink {
    std::string buffer;
    std::size_t length = 0;

    void put(std::string_view s) {
        if (buffer.size() - length < s.size()) {
            buffer.resize(std::max(2 * buffer.size(), length + s.size()));
        }
        std::memcpy(buffer.data() + length, s.data(), s.size());
        length += s.size();
    }
    // Through a string of its own: resizing `buffer` around the form would clear all of its
    // spare room on every call.
    void put_mach(const parenlib::Sexp::t& s) {
        mach.clear();
        parenlib::Sexp::to_buffer_mach(mach, s);
        put(mach);
    }
    std::string mach;
};

// The human S-expressions are built back to front as well. Each frame collects the
// S-expressions of one list being built (reversed); closing a frame builds that list and
// places it in front of the enclosing frame's.
struct sexp_builder {
    struct task {
        enum kind { message, open, close_tag, close_backtrace } what;
        const t* m = nullptr;
        const std::string* text = nullptr;       // the tag or the backtrace
        const parenlib::Sexp::t* arg = nullptr;  // the argument of `Tag_arg`
    };
    std::vector<task> work;
    std::vector<std::vector<parenlib::Sexp::t>> frames;

    void place(parenlib::Sexp::t s) { frames.back().push_back(std::move(s)); }

    // The sexps of the top frame in order, and the frame removed.
    std::vector<parenlib::Sexp::t> close() {
        std::vector<parenlib::Sexp::t> items(frames.back().rbegin(), frames.back().rend());
        frames.pop_back();
        return items;
    }

    void expand(const t& m) {
        std::visit(
            [this](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Could_not_construct>) {
                    place(list({atom("Could_not_construct"), c.sexp}));
                } else if constexpr (std::is_same_v<C, String>) {
                    place(atom(c.text));
                } else if constexpr (std::is_same_v<C, Sexp>) {
                    place(c.sexp);
                } else if constexpr (std::is_same_v<C, Tag_sexp>) {
                    std::vector<parenlib::Sexp::t> items;
                    items.reserve(3);
                    items.push_back(atom(c.tag));
                    items.push_back(c.sexp);
                    if (c.here.has_value()) {
                        items.push_back(Source_code_position::to_sexp_hum(*c.here));
                    }
                    place(list(std::move(items)));
                } else if constexpr (std::is_same_v<C, Tag_t>) {
                    // Executed bottom-up: open, the message, then close with the tag.
                    work.push_back({task::close_tag, nullptr, &c.tag, nullptr});
                    work.push_back({task::message, c.message.get()});
                    work.push_back({task::open});
                } else if constexpr (std::is_same_v<C, Tag_arg>) {
                    work.push_back({task::close_tag, nullptr, &c.tag, &c.sexp});
                    work.push_back({task::message, c.message.get()});
                    work.push_back({task::open});
                } else if constexpr (std::is_same_v<C, With_backtrace>) {
                    work.push_back({task::close_backtrace, nullptr, &c.backtrace});
                    work.push_back({task::message, c.message.get()});
                    work.push_back({task::open});
                } else {
                    // Spliced: the last item is placed first.
                    for (const message_ptr& item : c.messages) {
                        work.push_back({task::message, item.get()});
                    }
                }
            },
            m.value);
    }

    // The S-expressions of `m` in front of `following`.
    std::vector<parenlib::Sexp::t> run(const t& m, std::vector<parenlib::Sexp::t> following) {
        frames.emplace_back(std::make_move_iterator(following.rbegin()),
                            std::make_move_iterator(following.rend()));
        work.push_back({task::message, &m});
        while (!work.empty()) {
            task next = work.back();
            work.pop_back();
            switch (next.what) {
            case task::message:
                expand(*next.m);
                break;
            case task::open:
                frames.emplace_back();
                break;
            case task::close_tag: {
                std::vector<parenlib::Sexp::t> inner = close();
                std::vector<parenlib::Sexp::t> items;
                items.reserve(inner.size() + 2);
                items.push_back(atom(*next.text));
                if (next.arg != nullptr) {
                    items.push_back(*next.arg);
                }
                items.insert(items.end(), inner.begin(), inner.end());
                place(list(std::move(items)));
                break;
            }
            case task::close_backtrace: {
                std::vector<parenlib::Sexp::t> inner = close();
                parenlib::Sexp::t body = inner.size() == 1 ? inner[0] : list(std::move(inner));
                place(list({std::move(body), atom(*next.text)}));
                break;
            }
            }
        }
        return close();
    }
};

// The writer's buffers.
struct text_scratch {
    std::vector<text_task> work;
    concatenating_sink sink;
};
// Set once the thread's kept buffers are destroyed; trivially destructible, so readable to the
// thread's very end.
thread_local bool kept_scratch_gone = false;

std::string render(const t& m, text_scratch& s) {
    s.work.clear();
    s.sink.length = 0;
    text_writer<concatenating_sink> w(s.sink, s.work);
    w.run(m);
    return {s.sink.buffer.data(), s.sink.length};
}

}  // namespace

std::vector<std::string> detail::to_strings_hum(const t& m, std::vector<std::string> following) {
    pieces_sink sink;
    std::vector<text_task> work;
    text_writer<pieces_sink> w(sink, work);
    w.run(m);
    if (!following.empty()) {
        w.flush();
        sink.pieces.push_back(std::move(following.front()));
        sink.pieces.insert(sink.pieces.end(), std::make_move_iterator(following.begin() + 1),
                           std::make_move_iterator(following.end()));
    }
    return std::move(sink.pieces);
}

std::string detail::to_string_hum(const t& m) {
    // The work stack and the text are buffers kept by the thread, the text copied out at its
    // exact size: a rendering allocates its result alone. Buffers grown large are let go.
    // A rendering after the thread's kept buffers are destroyed (from a later destructor at
    // exit, say) uses buffers of its own.
    struct kept_scratch {
        text_scratch s;
        ~kept_scratch() { kept_scratch_gone = true; }
    };
    if (kept_scratch_gone) {
        text_scratch own;
        return render(m, own);
    }
    thread_local kept_scratch kept;
    std::string out = render(m, kept.s);
    if (kept.s.sink.buffer.capacity() > 65536 || kept.s.sink.mach.capacity() > 65536 ||
        kept.s.work.capacity() > 4096) {
        kept.s = text_scratch();
    }
    return out;
}

std::vector<parenlib::Sexp::t> detail::to_sexps_hum(const t& m,
                                                    std::vector<parenlib::Sexp::t> following) {
    return sexp_builder{}.run(m, std::move(following));
}

parenlib::Sexp::t detail::to_sexp_hum(const t& m) {
    std::vector<parenlib::Sexp::t> all = sexp_builder{}.run(m, {});
    return all.size() == 1 ? all[0] : list(std::move(all));
}

parenlib::Sexp::t detail::sexp_of_t(const t& root) {
    // Post-order walk with an explicit stack: a message is built once its children are.
    struct entry {
        const t* m;
        bool children_done;
    };
    std::vector<entry> stack{{&root, false}};
    std::vector<parenlib::Sexp::t> built;
    auto children = [](const t& m) {
        std::vector<const t*> out;
        std::visit(
            [&out](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (nesting_v<C> && !std::is_same_v<C, Of_list>) {
                    out.push_back(c.message.get());
                } else if constexpr (std::is_same_v<C, Of_list>) {
                    for (const message_ptr& item : c.messages) {
                        out.push_back(item.get());
                    }
                }
            },
            m.value);
        return out;
    };
    while (!stack.empty()) {
        entry e = stack.back();
        stack.pop_back();
        std::vector<const t*> kids = children(*e.m);
        if (!e.children_done) {
            stack.push_back({e.m, true});
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
                stack.push_back({*it, false});
            }
            continue;
        }
        std::vector<parenlib::Sexp::t> done(built.end() - static_cast<ptrdiff_t>(kids.size()),
                                            built.end());
        built.resize(built.size() - kids.size());
        built.push_back(std::visit(
            [&done](const auto& c) -> parenlib::Sexp::t {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Could_not_construct>) {
                    return list({atom("Could_not_construct"), c.sexp});
                } else if constexpr (std::is_same_v<C, String>) {
                    return list({atom("String"), atom(c.text)});
                } else if constexpr (std::is_same_v<C, Sexp>) {
                    return list({atom("Sexp"), c.sexp});
                } else if constexpr (std::is_same_v<C, Tag_sexp>) {
                    std::vector<parenlib::Sexp::t> here;
                    if (c.here.has_value()) {
                        here.push_back(Source_code_position::sexp_of_t(*c.here));
                    }
                    return list({atom("Tag_sexp"), atom(c.tag), c.sexp, list(std::move(here))});
                } else if constexpr (std::is_same_v<C, Tag_t>) {
                    return list({atom("Tag_t"), atom(c.tag), done[0]});
                } else if constexpr (std::is_same_v<C, Tag_arg>) {
                    return list({atom("Tag_arg"), atom(c.tag), c.sexp, done[0]});
                } else if constexpr (std::is_same_v<C, Of_list>) {
                    std::vector<parenlib::Sexp::t> count;
                    if (c.max_items.has_value()) {
                        count.push_back(atom(std::to_string(*c.max_items)));
                    }
                    return list({atom("Of_list"), list(std::move(count)), list(std::move(done))});
                } else {
                    return list({atom("With_backtrace"), done[0], atom(c.backtrace)});
                }
            },
            e.m->value));
    }
    return built.back();
}

}  // namespace detail::Message

// ---- builders ----

Message::t detail::protect(const std::function<Message::t()>& f) {
    try {
        return f();
    } catch (...) {
        // The failure becomes the part's message.
        return could_not_construct(std::current_exception());
    }
}

const Message::t* detail::force(const t& info, Message::message_ptr& failed) {
    t::cell& c = *info.get_cell();
    if (const Message::t* m = c.message_.load(std::memory_order_acquire); m != nullptr) {
        return m;
    }
    try {
        // A plain lock rather than a once-flag: finishing a once-flag wakes its waiters with a
        // system call even when there are none.
        const std::lock_guard guard(c.lock_);
        const Message::t* m = c.message_.load(std::memory_order_relaxed);
        if (m == nullptr) {
            if (!c.guarded_) {
                m = &c.keep(c.compute());
            } else {
                // As `protect`, without wrapping the call in a std::function.
                m = &c.keep([&c]() -> Message::t {
                    try {
                        return c.compute();
                    } catch (...) {
                        // The failure becomes the part's message.
                        return could_not_construct(std::current_exception());
                    }
                }());
            }
            c.message_.store(m, std::memory_order_release);
        }
        return m;
    } catch (...) {
        // Not stored: the next reading runs the computation again.
        failed = share(could_not_construct(std::current_exception()));
        return nullptr;
    }
}

Message::message_ptr detail::to_message(const t& info) {
    Message::message_ptr failed;
    if (const Message::t* m = detail::force(info, failed); m != nullptr) {
        return {info.get_cell(), m};
    }
    return failed;
}

namespace {
class evaluated_cell final : public t::cell {
public:
    explicit evaluated_cell(Message::t m) noexcept : cell(false), message_(std::move(m)) {
        set_message(message_);
    }

private:
    // Never asked: the cell is not suspended.
    Message::t compute() override { std::terminate(); }
    const Message::t& keep(Message::t /*m*/) noexcept override { std::terminate(); }

    Message::t message_;
};
}  // namespace

t detail::of_message(Message::t m) {
    return t(std::allocate_shared<evaluated_cell>(parenlib::Small_pool::allocator<evaluated_cell>(),
                                                  std::move(m)));
}

t of_string(std::string text) {
    return detail::of_message({Message::String{std::move(text)}});
}

t of_lazy(Plinth_lazy::t<std::string> text) {
    return detail::protected_suspension(
        [text]() -> Message::t { return {Message::String{text.force()}}; });
}

t of_thunk(std::function<std::string()> f) {
    return detail::protected_suspension(
        [f = std::move(f)]() -> Message::t { return {Message::String{f()}}; });
}

t tag(const t& info, std::string tag) {
    return suspension([info, tag = std::move(tag)]() -> Message::t {
        return {Message::Tag_t{tag, detail::to_message(info)}};
    });
}

t of_list(std::vector<t> infos, of_list_options options) {
    return suspension(
        [infos = std::move(infos), max_items = options.max_items]() mutable -> Message::t {
            // The items are forced first and held without a count, so that a forcing that
            // raises leaves every handle in place for the next reading. Then each item's own
            // handle becomes its message's owner: no count taken here and dropped with `infos`.
            Message::Of_list l{max_items, {}};
            l.messages.reserve(infos.size());
            for (const t& i : infos) {
                Message::message_ptr failed;
                const Message::t* m = detail::force(i, failed);
                l.messages.push_back(m != nullptr ? Message::message_ptr(Message::message_ptr(), m)
                                                  : std::move(failed));
            }
            for (std::size_t k = 0; k < infos.size(); ++k) {
                Message::message_ptr& item = l.messages[k];
                // Held without a count (a failed forcing's message owns itself and stays).
                if (item.use_count() == 0) {
                    item = Message::message_ptr(std::move(infos[k]).take_cell(), item.get());
                }
            }
            return {std::move(l)};
        });
}

t of_exn(const std::exception_ptr& e, of_exn_options options) {
    std::optional<std::string> backtrace;
    if (options.backtrace.has_value()) {
        if (const auto* given = std::get_if<Given>(&*options.backtrace)) {
            backtrace = given->text;
        } else {
            backtrace = plinth::Exn::backtrace_of(e);
        }
    }
    const Exn* carried = nullptr;
    try {
        std::rethrow_exception(e);
    } catch (const Exn& x) {
        // The exception object lives as long as `e`.
        carried = &x;
    } catch (...) {
        // Any other exception is rendered below.
    }
    if (carried != nullptr) {
        if (!backtrace.has_value()) {
            return carried->info();
        }
        return suspension([info = carried->info(), bt = *std::move(backtrace)]() -> Message::t {
            return {Message::With_backtrace{detail::to_message(info), bt}};
        });
    }
    // These suspensions are not protected: `to_message` catches a failing rendering.
    if (!backtrace.has_value()) {
        return suspension(
            [e]() -> Message::t { return {Message::Sexp{parenlib::Conv::sexp_of_exn(e)}}; });
    }
    return suspension([e, bt = *std::move(backtrace)]() -> Message::t {
        return {
            Message::With_backtrace{share({Message::Sexp{parenlib::Conv::sexp_of_exn(e)}}), bt}};
    });
}

// ---- conversions ----

std::exception_ptr to_exn(const t& info) {
    return std::make_exception_ptr(Exn(info));
}

std::string to_string_hum(const t& info) {
    return Message::detail::to_string_hum(*detail::to_message(info));
}

parenlib::Sexp::t sexp_of_t(const t& info) {
    return Message::detail::to_sexp_hum(*detail::to_message(info));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return detail::of_message({Message::Sexp{s}});
}

void detail::register_exn_converter() {
    parenlib::Conv::Exn_converter::add_auto<Exn>([](const Exn& e) { return sexp_of_t(e.info()); });
}

}  // namespace plinth::Info
