#include "base/plinth/lib/core/info.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <unordered_set>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

// How it works: an info's cell is either evaluated from the start (`message_` set) or a
// derived cell holding a computation and its inputs, the infos it reads; its lock lets the
// first successful forcing put the message in their place and set `message_`. A computation
// that raises (only those of `of_exn` can: the others run under `protect`) stores nothing, so
// every reading catches the same failure anew. Inputs are forced before the cell that reads
// them, and released by the cell that drops their last handle, both in loops (`forcing`).
// A forcing that comes back to a cell this thread is computing fails with `Lazy.Undefined`
// rather than wait on itself, so that reading is `Could_not_construct` of it.

namespace plinth::Info {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using sexp = parenlib::Sexp::t;

namespace Message = detail::Message;
using Message::share;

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

// The human S-expressions are built back to front as well. The S-expressions of the lists
// being built lie one after the other in `built`, each list's reversed, from where `starts`
// says; closing a list builds it and places it in front of the enclosing one's.
struct sexp_builder {
    struct task {
        enum kind { message, open, close_tag, close_backtrace } what;
        const t* m = nullptr;
        const std::string* text = nullptr;       // the tag or the backtrace
        const parenlib::Sexp::t* arg = nullptr;  // the argument of `Tag_arg`
    };
    std::vector<task> work;
    std::vector<parenlib::Sexp::t> built;
    std::vector<std::size_t> starts;

    void place(parenlib::Sexp::t s) { built.push_back(std::move(s)); }

    // Moves the S-expressions of the innermost list, in order, to the end of `items`, and
    // closes that list.
    void close(std::vector<parenlib::Sexp::t>& items) {
        const auto start = static_cast<std::ptrdiff_t>(starts.back());
        starts.pop_back();
        items.insert(items.end(), std::make_move_iterator(built.rbegin()),
                     std::make_move_iterator(built.rend() - start));
        built.erase(built.begin() + start, built.end());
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
        starts.push_back(0);
        built.assign(std::make_move_iterator(following.rbegin()),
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
                starts.push_back(built.size());
                break;
            case task::close_tag: {
                std::vector<parenlib::Sexp::t> items;
                items.reserve(built.size() - starts.back() + 2);
                items.push_back(atom(*next.text));
                if (next.arg != nullptr) {
                    items.push_back(*next.arg);
                }
                close(items);
                place(list(std::move(items)));
                break;
            }
            case task::close_backtrace: {
                std::vector<parenlib::Sexp::t> inner;
                close(inner);
                parenlib::Sexp::t body = inner.size() == 1 ? inner[0] : list(std::move(inner));
                place(list({std::move(body), atom(*next.text)}));
                break;
            }
            }
        }
        std::vector<parenlib::Sexp::t> all;
        close(all);
        return all;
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

// ---- forcing ----

Message::t detail::protect(const std::function<Message::t()>& f) {
    try {
        return f();
    } catch (...) {
        // The failure becomes the part's message.
        return could_not_construct(std::current_exception());
    }
}

// A suspension whose inputs are all forced, or have no inputs of their own, is computed at
// once under its lock, its `get` forcing those inputs in place. Any other is forced depth first
// over an explicit stack: its inputs' handles are copied out under its lock, which is then let
// go, each input is forced in order (those with unforced inputs of their own the same way), and
// the cell is computed from the messages gathered unless another thread did it meanwhile. So a
// forcing holds at most two locks at once (a cell's, and that of an input its `get` forces)
// and never recurses on the depth of the infos.
struct detail::forcing {
    using cell = t::cell;

    struct frame {
        cell* c;
        std::size_t count;         // its inputs
        std::size_t next;          // the next input to force
        std::size_t first_input;   // its copies of the inputs' handles, in `inputs`
        std::size_t first_result;  // its inputs' messages, in `results`
    };
    std::vector<frame> frames;
    std::vector<t> inputs;
    std::vector<Message::message_ptr> results;

    static const Message::t* held(const cell& c) noexcept {
        return c.message_.load(std::memory_order_acquire);
    }

    // The cells of the frames that the walks of this thread hold open; null when none walks.
    // Trivially destroyed, as `guard::top`.
    static thread_local std::unordered_set<const cell*>* walking;

    // A cell's lock, taken by this thread. The guards a thread holds form a list, so that
    // taking the lock of a cell this thread is forcing (its lock held, or its frame open)
    // raises `Lazy.Undefined` instead of waiting on itself; other threads wait as usual.
    class guard {
    public:
        explicit guard(cell& c) : c_(c), below_(top) {
            for (const guard* g = below_; g != nullptr; g = g->below_) {
                if (&g->c_ == &c) {
                    throw parenlib::Lazy::Undefined();
                }
            }
            if (walking != nullptr && walking->contains(&c)) {
                throw parenlib::Lazy::Undefined();
            }
            c.lock_.lock();
            top = this;
        }
        ~guard() {
            top = below_;
            c_.lock_.unlock();
        }
        guard(const guard&) = delete;
        guard& operator=(const guard&) = delete;

    private:
        cell& c_;
        const guard* below_;
        // Trivially destroyed: a thread's own destructors may still force at its exit.
        static thread_local const guard* top;
    };

    // Computes `c` from `forced` (null: its `get` forces) and keeps the message.
    // Requires: `c`'s lock held, `c` not forced.
    static const Message::t* run(cell& c, const Message::message_ptr* forced) {
        input_messages in(c.inputs(), forced);
        const Message::t* m = nullptr;
        if (!c.guarded_) {
            m = &c.keep(c.compute(in));
        } else {
            // As `protect`, without wrapping the call in a std::function.
            m = &c.keep([&c, &in]() -> Message::t {
                try {
                    return c.compute(in);
                } catch (...) {
                    // The failure becomes the part's message.
                    return could_not_construct(std::current_exception());
                }
            }());
        }
        c.message_.store(m, std::memory_order_release);
        return m;
    }

    // Whether every input of `c` is forced or has no inputs. Requires: `c`'s lock held.
    static bool shallow(cell& c) noexcept {
        return std::ranges::none_of(c.inputs(), [](const t& i) {
            const cell& ic = *i.get_cell();
            return ic.nested_ && held(ic) == nullptr;
        });
    }

    // The message of `c` if it is forced now, or null with a frame opened for its inputs.
    const Message::t* open(cell& c) {
        const guard g(c);
        if (const Message::t* m = c.message_.load(std::memory_order_relaxed); m != nullptr) {
            return m;
        }
        if (shallow(c)) {
            return run(c, nullptr);
        }
        const std::span<t> in = c.inputs();
        const std::size_t first_input = inputs.size();
        inputs.insert(inputs.end(), in.begin(), in.end());
        frames.push_back({&c, in.size(), 0, first_input, results.size()});
        walking->insert(&c);
        return nullptr;
    }

    // The message of the top frame's next input, or null with a frame opened for it.
    const Message::t* next_input(frame& f, Message::message_ptr& failed) {
        const t& i = inputs[f.first_input + f.next++];
        cell& ic = *i.get_cell();
        if (const Message::t* m = held(ic); m != nullptr) {
            return m;
        }
        if (!ic.nested_) {
            return detail::force(i, failed);
        }
        try {
            return open(ic);
        } catch (...) {
            // This input's reading fails as `detail::force` fails: the others are unaffected.
            failed = share(could_not_construct(std::current_exception()));
            return nullptr;
        }
    }

    // Computes the top frame's cell from its inputs' messages and closes the frame.
    const Message::t* close() {
        const frame f = frames.back();
        walking->erase(f.c);
        const Message::t* m = nullptr;
        {
            const guard g(*f.c);
            m = f.c->message_.load(std::memory_order_relaxed);
            if (m == nullptr) {
                m = run(*f.c, results.data() + f.first_result);
            }
        }
        frames.pop_back();
        results.resize(f.first_result);
        inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(f.first_input), inputs.end());
        return m;
    }

    // The message of `c`, computed at once when it can be, else by a walk of its inputs.
    static const Message::t* force(cell& c) {
        {
            // A plain lock rather than a once-flag: finishing a once-flag wakes its waiters
            // with a system call even when there are none.
            const guard g(c);
            if (const Message::t* m = c.message_.load(std::memory_order_relaxed); m != nullptr) {
                return m;
            }
            if (!c.nested_ || shallow(c)) {
                return run(c, nullptr);
            }
        }
        return forcing().walk(c);
    }

    const Message::t* walk(cell& root) {
        std::unordered_set<const cell*> own;
        struct leave {
            forcing& f;
            bool outermost;
            // A walk left by an exception leaves its frames.
            ~leave() {
                for (const frame& open : f.frames) {
                    walking->erase(open.c);
                }
                if (outermost) {
                    walking = nullptr;
                }
            }
        } left{*this, walking == nullptr};
        if (left.outermost) {
            walking = &own;
        }
        const Message::t* m = open(root);
        while (!frames.empty()) {
            frame& f = frames.back();
            Message::message_ptr failed;
            if (f.next < f.count) {
                m = next_input(f, failed);
                if (m == nullptr && failed == nullptr) {
                    continue;  // a frame was opened for the input
                }
            } else {
                m = close();
                if (frames.empty()) {
                    break;
                }
            }
            // Held without a count: `input_messages::adopt` gives it the input's.
            results.push_back(m != nullptr ? Message::message_ptr(Message::message_ptr(), m)
                                           : std::move(failed));
        }
        return m;
    }

    // The exceptions that the suspended cells `info` reaches through suspended cells render
    // when they are forced, in the order of forcing. Cells this thread is computing are left
    // out: their readings answer for themselves.
    static std::vector<std::exception_ptr> unrendered(const t& info) {
        std::vector<std::exception_ptr> out;
        std::unordered_set<const cell*> seen;
        std::vector<t> todo{info};
        while (!todo.empty()) {
            const t i = std::move(todo.back());
            todo.pop_back();
            cell& c = *i.get_cell();
            if (held(c) != nullptr || !seen.insert(&c).second) {
                continue;
            }
            try {
                const guard g(c);
                if (c.message_.load(std::memory_order_relaxed) == nullptr) {
                    if (const std::exception_ptr* e = c.rendered_exception(); e != nullptr) {
                        out.push_back(*e);
                    }
                    const std::span<t> in = c.inputs();
                    todo.insert(todo.end(), in.rbegin(), in.rend());
                }
            } catch (const parenlib::Lazy::Undefined&) {
                // Computed by this thread: left out.
            }
        }
        return out;
    }

    // Drops the handles of `inputs`, taking apart in a loop the cells whose last handle goes.
    static void release(std::span<t> inputs) noexcept {
        // Whether dropping `c` would release other cells: the last handle of a suspended cell that
        // still holds its inputs.
        auto holds_chain = [](const std::shared_ptr<cell>& c) {
            return c != nullptr && c.use_count() == 1 && c->nested_ && forcing::held(*c) == nullptr;
        };
        // The cell whose inputs are being dropped; the others still to visit, only for cells with
        // several such inputs.
        std::shared_ptr<cell> current;
        std::vector<std::shared_ptr<cell>> later;
        while (true) {
            std::shared_ptr<cell> next;
            for (t& i : inputs) {
                std::shared_ptr<cell> c = std::move(i).take_cell();
                if (!holds_chain(c)) {
                    continue;  // dropped here, releasing nothing but itself
                }
                if (next == nullptr) {
                    next = std::move(c);
                } else {
                    later.push_back(std::move(c));
                }
            }
            if (next == nullptr && !later.empty()) {
                next = std::move(later.back());
                later.pop_back();
            }
            // The previous cell dies here, its inputs all taken.
            current = std::move(next);
            if (current == nullptr) {
                return;
            }
            inputs = current->inputs();
        }
    }
};

thread_local std::unordered_set<const t::cell*>* detail::forcing::walking = nullptr;
thread_local const detail::forcing::guard* detail::forcing::guard::top = nullptr;

const Message::t* detail::force(const t& info, Message::message_ptr& failed) {
    t::cell& c = *info.get_cell();
    if (const Message::t* m = forcing::held(c); m != nullptr) {
        return m;
    }
    try {
        return forcing::force(c);
    } catch (...) {
        // Not stored: the next reading runs the computation again.
        failed = share(could_not_construct(std::current_exception()));
        return nullptr;
    }
}

Message::message_ptr detail::input_messages::get(std::size_t k) const {
    if (forced_ != nullptr) {
        return forced_[k];
    }
    Message::message_ptr failed;
    if (const Message::t* m = force(inputs_[k], failed); m != nullptr) {
        return {Message::message_ptr(), m};
    }
    return failed;
}

Message::message_ptr detail::input_messages::adopt(std::size_t k, Message::message_ptr m) noexcept {
    // A failed forcing's message owns itself.
    if (m.use_count() != 0) {
        return m;
    }
    return {std::move(inputs_[k]).take_cell(), m.get()};
}

void detail::release_inputs(std::span<t> inputs) noexcept {
    forcing::release(inputs);
}

Message::message_ptr detail::to_message(const t& info) {
    // The computation may rebind the caller's info: the forcing holds the cell it forces.
    const t held = info;
    Message::message_ptr failed;
    if (const Message::t* m = detail::force(held, failed); m != nullptr) {
        return {held.get_cell(), m};
    }
    return failed;
}

namespace {
class evaluated_cell final : public t::cell {
public:
    explicit evaluated_cell(Message::t m) noexcept : cell(false, false), message_(std::move(m)) {
        set_message(message_);
    }

private:
    // Never asked: the cell is not suspended.
    std::span<t> inputs() noexcept override { return {}; }
    Message::t compute(detail::input_messages& /*in*/) override { std::terminate(); }
    const Message::t& keep(Message::t /*m*/) noexcept override { std::terminate(); }

    Message::t message_;
};

template <typename Inputs, typename F>
t suspension(Inputs inputs, F&& f) {
    return detail::suspension(std::move(inputs), std::forward<F>(f), false);
}

// The computation of `of_exn` for an exception that carries no info: its S-expression, with
// the backtrace when one is given. Not protected: `to_message` catches a failing rendering.
// The cell tells a rendering of an exception holding this info which exception it renders.
struct render_exn {
    std::exception_ptr exception;
    std::optional<std::string> backtrace;

    Message::t operator()(detail::input_messages& /*in*/) const {
        Message::t m{Message::Sexp{parenlib::Conv::sexp_of_exn(exception)}};
        if (!backtrace.has_value()) {
            return m;
        }
        return {Message::With_backtrace{share(std::move(m)), *backtrace}};
    }
};
}  // namespace

// ---- builders ----

t detail::of_message(Message::t m) {
    return t(std::allocate_shared<evaluated_cell>(parenlib::Small_pool::allocator<evaluated_cell>(),
                                                  std::move(m)));
}

t of_string(std::string text) {
    return detail::of_message({Message::String{std::move(text)}});
}

t of_lazy(Plinth_lazy::t<std::string> text) {
    return detail::protected_suspension(
        detail::no_inputs{},
        [text](detail::input_messages&) -> Message::t { return {Message::String{text.force()}}; });
}

t of_thunk(std::function<std::string()> f) {
    return detail::protected_suspension(detail::no_inputs{},
                                        [f = std::move(f)](detail::input_messages&) -> Message::t {
                                            return {Message::String{f()}};
                                        });
}

t tag(const t& info, std::string tag) {
    return suspension(detail::one_input{info},
                      [tag = std::move(tag)](detail::input_messages& in) mutable -> Message::t {
                          Message::message_ptr inner = in.get(0);
                          return {Message::Tag_t{std::move(tag), in.adopt(0, std::move(inner))}};
                      });
}

t of_list(std::vector<t> infos, of_list_options options) {
    return suspension(std::move(infos),
                      [max_items = options.max_items](detail::input_messages& in) -> Message::t {
                          // Every item's message first, then each adopted, so that a forcing that
                          // raises leaves every handle in place for the next reading.
                          Message::Of_list l{max_items, {}};
                          l.messages.reserve(in.size());
                          for (std::size_t k = 0; k < in.size(); ++k) {
                              l.messages.push_back(in.get(k));
                          }
                          for (std::size_t k = 0; k < in.size(); ++k) {
                              l.messages[k] = in.adopt(k, std::move(l.messages[k]));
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
        return suspension(detail::one_input{carried->info()},
                          [bt = *std::move(backtrace)](detail::input_messages& in) mutable {
                              Message::message_ptr inner = in.get(0);
                              return Message::t{Message::With_backtrace{
                                  in.adopt(0, std::move(inner)), std::move(bt)}};
                          });
    }
    return suspension(detail::no_inputs{}, render_exn{e, std::move(backtrace)});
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
    parenlib::Conv::Exn_converter::add_auto<Exn>(
        [](const Exn& e) { return sexp_of_t(e.info()); },
        [](const Exn& e) { return detail::forcing::unrendered(e.info()); });
}

}  // namespace plinth::Info
