#pragma once

// Write-once cells. A cell is empty, waits with one handler stored inline, waits with a list
// of handlers (newest first), is full, or is an indirection to another cell left by `connect`.
// Filling never runs a callback: each waiting handler becomes a job for the scheduler, whose
// argument is the full cell itself, so filling allocates nothing. Walks along indirections
// repoint every cell they pass at the end of the chain.

#include <cstdint>
#include <optional>
#include <utility>

#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/job.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"
#include "concurrency/kernel/objects/unregister.hpp"

namespace nimbic::Raw_scheduler {
// The kernel scheduler's side of the cells, defined inline with the scheduler record (included
// at the end of this header): `t_` reads the global record through its access check.
struct t;
inline t& t_();
inline void add_job(t& s, Job::t&& job);
namespace detail {
inline Execution_context::t current_execution_context();
}
}  // namespace nimbic::Raw_scheduler

namespace nimbic::Raw_ivar {
template <typename T>
class cell;
}

namespace nimbic::Raw_handler {

// A callback on values of type T, shared by the handlers made from it.
template <typename T>
class fn : public Kernel_object::t {
public:
    virtual void operator()(const T& v) = 0;
};

namespace detail {
template <typename T, typename F>
class fn_of final : public fn<T> {
public:
    explicit fn_of(F f) : f_(std::move(f)) {}
    void operator()(const T& v) override { f_(v); }

private:
    F f_;
};
}  // namespace detail

template <typename T, typename F>
Kernel_object::ref<fn<T>> make_fn(F f) {
    return Kernel_object::ref<fn<T>>(new detail::fn_of<T, F>(std::move(f)));
}

// A waiting callback and the context it was registered in.
template <typename T>
struct t {
    Execution_context::t execution_context;
    Kernel_object::ref<fn<T>> run;
};

// `h` whose callback first applies `f` to the value.
template <typename U, typename T, typename F>
t<U> prepend(const t<T>& h, F f) {
    return t<U>{h.execution_context,
                make_fn<U>([run = h.run, f = std::move(f)](const U& u) { (*run)(f(u)); })};
}
// `h` whose callback runs only when `pred` holds for the value.
template <typename T, typename F>
t<T> filter(const t<T>& h, F pred) {
    return t<T>{h.execution_context, make_fn<T>([run = h.run, pred = std::move(pred)](const T& v) {
                    if (pred(v)) {
                        (*run)(v);
                    }
                })};
}

// A handler as it waits in a cell: one node per registration, linked into the cell's list.
// Its job runs it on the full cell it receives as argument, unless it was cancelled (the
// removal of a handler installed on a cell that was already full).
template <typename T>
class node : public Job::node {
public:
    explicit node(Execution_context::t c) : Job::node(std::move(c)) {}

    node* prev = nullptr;
    node* next = nullptr;
    bool linked = false;
    bool cancelled = false;

protected:
    // The value of the full cell a job hands to `run`.
    static const T& value_of(Kernel_object::t* argument) noexcept;
};

namespace detail {
template <typename T, typename F>
class node_of final : public node<T> {
public:
    node_of(Execution_context::t c, F f) : node<T>(std::move(c)), f_(std::move(f)) {}
    void run(Kernel_object::t* argument) override {
        if (!this->cancelled) {
            f_(this->value_of(argument));
        }
    }

private:
    F f_;
};
template <typename T>
class node_of_handler final : public node<T> {
public:
    explicit node_of_handler(const t<T>& h) : node<T>(h.execution_context), run_(h.run) {}
    void run(Kernel_object::t* argument) override {
        if (!this->cancelled) {
            (*run_)(this->value_of(argument));
        }
    }

private:
    Kernel_object::ref<fn<T>> run_;
};
}  // namespace detail

// The job of `h` applied to `v`.
template <typename T>
Job::t create_job(const t<T>& h, T v) {
    return Job::create(
        h.execution_context, [run = h.run](const T& x) { (*run)(x); }, std::move(v));
}

}  // namespace nimbic::Raw_handler

namespace nimbic::Raw_ivar {

// The module-wide debugging limit on the number of handlers waiting in one cell; absent by
// default.
std::optional<int64_t>& debug_bag_limit();
// Assert_failure when a cell's handler count reaches the limit.
void debug_bag_check(int64_t length);
// Raises the error of filling a full ivar.
[[noreturn]] void fail_fill_of_full();
// Raises Doubly_linked.Elt_does_not_belong_to_list.
[[noreturn]] void fail_not_in_bag();

enum class state : uint8_t { Empty, Empty_one_handler, Empty_many_handlers, Full, Indir };

template <typename T>
class cell final : public Kernel_object::t {
public:
    using node = Raw_handler::node<T>;

    cell() = default;
    template <typename U>
    explicit cell(std::in_place_t, U&& v)
        : state_(state::Full), value_(std::in_place, std::forward<U>(v)) {}
    // A cell that nothing can fill: handlers registered on it would never run, so it keeps
    // none (they would otherwise keep alive whatever they refer to, this cell included).
    static cell* never() {
        cell* c = new cell();
        c->never_ = true;
        return c;
    }
    ~cell() override {
        if (one_) {
            one_->release();
        }
        owned_list{first_}.release_all();
    }

    state get_state() const noexcept { return state_; }
    const T& value() const noexcept { return *value_; }
    int64_t handler_count() const noexcept { return count_; }
    cell* indir() const noexcept { return indir_.get(); }

    // The end of the chain; every cell passed points straight at it afterwards.
    cell* squash() noexcept {
        if (state_ != state::Indir) {
            return this;
        }
        cell* next = indir_.get();
        if (next->state_ != state::Indir) {
            return next;
        }
        return squash_chain(next);
    }

    void fill(T v) {
        cell* end = squash();
        switch (end->state_) {
        case state::Full:
            fail_fill_of_full();
        case state::Indir:
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        default:
            break;
        }
        end->value_.emplace(std::move(v));
        end->run_handlers_on_full();
    }

    void upon(node* n) {
        // On a full cell, as a bind on a returned value, the handler is at once a job.
        if (state_ == state::Full && !never_) {
            queue(Kernel_object::ref<node>(n));
            return;
        }
        upon_end(n);
    }

    Unregister::t install_removable(node* n) {
        Kernel_object::ref<node> owned(n);
        cell* end = squash();
        if (end->never_) {
            return Unregister::noop();
        }
        switch (end->state_) {
        case state::Full: {
            end->queue(owned);
            return Unregister::t([](Kernel_object::t* a,
                                    Kernel_object::t*) { static_cast<node*>(a)->cancelled = true; },
                                 std::move(owned), nullptr);
        }
        case state::Indir:
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        case state::Empty:
            end->state_ = state::Empty_many_handlers;
            break;
        case state::Empty_one_handler:
            end->state_ = state::Empty_many_handlers;
            end->push_front(std::exchange(end->one_, nullptr));
            break;
        case state::Empty_many_handlers:
            break;
        }
        end->push_front(take(owned));
        debug_bag_check(end->count_);
        return Unregister::t(&remove_handler, Kernel_object::ref<Kernel_object::t>(end),
                             std::move(owned));
    }

    // Makes `source` stand for this cell (the target), moving its handlers here. The caller
    // holds both cells; the target's end stays reachable from them throughout, as every
    // repointed link takes its reference before dropping the old one.
    void connect(cell* source) {
        // A cell with nothing waiting, as `bind` joins its result to, only becomes an
        // indirection: the general walk stays out of line.
        if (source->state_ == state::Empty) {
            cell* t = squash();
            if (t == source) {
                return;
            }
            if (t->state_ == state::Full) {
                throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
            }
            source->state_ = state::Indir;
            source->indir_ = Kernel_object::ref<cell>(t);
            return;
        }
        connect_chain(source);
    }

    std::optional<T> peek() noexcept {
        cell* end = squash();
        return end->state_ == state::Full ? std::optional<T>(*end->value_) : std::nullopt;
    }
    bool is_full() noexcept { return squash()->state_ == state::Full; }

private:
    // The general case of `upon`, through indirections and the waiting states.
    [[gnu::noinline]] void upon_end(node* n) {
        Kernel_object::ref<node> owned(n);
        cell* end = squash();
        if (end->never_) {
            return;
        }
        switch (end->state_) {
        case state::Empty:
            end->state_ = state::Empty_one_handler;
            end->one_ = take(owned);
            return;
        case state::Empty_one_handler: {
            node* old = std::exchange(end->one_, nullptr);
            end->state_ = state::Empty_many_handlers;
            end->push_front(take(owned));
            end->push_front(old);
            return;
        }
        case state::Empty_many_handlers:
            end->push_front(take(owned));
            return;
        case state::Full:
            end->queue(std::move(owned));
            return;
        case state::Indir:
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        }
    }

    // The general case of `connect`: the source's chain and its end's handlers.
    [[gnu::noinline]] void connect_chain(cell* source) {
        if (source == this) {
            return;
        }
        cell* t = squash();
        // Repoint the source's chain at the target end. A passed cell may be held only by the
        // link into it, which the walk rewrites: `hold` keeps the cell being rewritten alive,
        // and lets it go only once the walk has moved on.
        cell* c = source;
        Kernel_object::ref<cell> hold;
        while (c->state_ == state::Indir) {
            Kernel_object::ref<cell> next = std::move(c->indir_);
            c->indir_ = Kernel_object::ref<cell>(t);
            c = next.get();
            hold = std::move(next);
        }
        if (c == t) {
            return;
        }
        if (t->state_ == state::Full) {
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        }
        if (c->state_ != state::Full) {
            // The source end's waiting handlers come here; the end itself becomes an
            // indirection.
            state s = c->state_;
            node* one = std::exchange(c->one_, nullptr);
            node* first = std::exchange(c->first_, nullptr);
            int64_t count = std::exchange(c->count_, 0);
            c->state_ = state::Indir;
            c->indir_ = Kernel_object::ref<cell>(t);
            t->merge_waiting(s, one, first, count);
        } else {
            t->merge_full(*c);
        }
    }

    // The walk of `squash` past two indirections, `next` being the first cell passed; out of
    // line, so that the common cases of `squash` inline.
    [[gnu::noinline]] cell* squash_chain(cell* next) noexcept {
        cell* end = next;
        while (end->state_ == state::Indir) {
            end = end->indir_.get();
        }
        // As in `connect_chain`, `hold` keeps the cell being rewritten alive until the walk
        // has moved past it; `this` is the caller's. The end stays held by `this`.
        Kernel_object::ref<cell> e(end);
        Kernel_object::ref<cell> hold;
        for (cell* c = this; c->state_ == state::Indir && c->indir_.get() != end;) {
            Kernel_object::ref<cell> next = std::move(c->indir_);
            c->indir_ = e;
            c = next.get();
            hold = std::move(next);
        }
        return end;
    }
    // The reference a list or the inline slot owned, as a `ref`.
    static Kernel_object::ref<node> adopt(node* n) noexcept {
        return Kernel_object::ref<node>::adopt(n);
    }
    static node* take(const Kernel_object::ref<node>& r) noexcept {
        node* n = r.get();
        n->retain();
        return n;
    }
    // A list taken out of a cell, cut open so that it runs from its first node to null; what
    // is not popped is released with it (also when queueing raises part-way).
    struct owned_list {
        explicit owned_list(node* first) noexcept : front(first) {
            if (front) {
                front->prev->next = nullptr;
            }
        }
        owned_list(const owned_list&) = delete;
        owned_list& operator=(const owned_list&) = delete;
        ~owned_list() { release_all(); }
        node* pop() noexcept {
            node* n = front;
            if (n) {
                front = n->next;
                n->linked = false;
            }
            return n;
        }
        void release_all() noexcept {
            while (node* n = pop()) {
                n->release();
            }
        }
        node* front;
    };
    // Adds an owned node at the front of the list.
    void push_front(node* n) noexcept {
        if (!first_) {
            n->prev = n->next = n;
        } else {
            n->next = first_;
            n->prev = first_->prev;
            first_->prev->next = n;
            first_->prev = n;
        }
        first_ = n;
        n->linked = true;
        ++count_;
    }
    // Moves the list `first` (owned) after this cell's own handlers.
    void append_list(node* first, int64_t count) noexcept {
        if (!first) {
            return;
        }
        if (!first_) {
            first_ = first;
        } else {
            node* last = first_->prev;
            node* other_last = first->prev;
            last->next = first;
            first->prev = last;
            other_last->next = first_;
            first_->prev = other_last;
        }
        count_ += count;
    }
    void unlink(node* n) noexcept {
        if (n->next == n) {
            first_ = nullptr;
        } else {
            n->prev->next = n->next;
            n->next->prev = n->prev;
            if (first_ == n) {
                first_ = n->next;
            }
        }
        n->linked = false;
        --count_;
        n->release();
    }
    static void remove_handler(Kernel_object::t* ivar, Kernel_object::t* handler) {
        cell* end = static_cast<cell*>(ivar)->squash();
        node* n = static_cast<node*>(handler);
        switch (end->state_) {
        case state::Full:
            return;
        case state::Empty_many_handlers:
            if (!n->linked) {
                fail_not_in_bag();
            }
            end->unlink(n);
            return;
        default:
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        }
    }

    // The cell has just become full: one job per waiting handler, the list front to back.
    // The scheduler is obtained once, after the cell is written and before the first job is
    // queued; if obtaining it raises, the handlers are released unqueued.
    void run_handlers_on_full() {
        state s = std::exchange(state_, state::Full);
        if (s == state::Empty_one_handler) {
            Kernel_object::ref<node> one = adopt(std::exchange(one_, nullptr));
            queue(Raw_scheduler::t_(), std::move(one));
        } else if (s == state::Empty_many_handlers) {
            count_ = 0;
            add_jobs(owned_list{std::exchange(first_, nullptr)});
        }
    }
    // Queues the job of `n` on this full cell.
    void queue(Raw_scheduler::t& sched, Kernel_object::ref<node> n) {
        n->argument = Kernel_object::ref<Kernel_object::t>(this);
        Raw_scheduler::add_job(sched, std::move(n));
    }
    void queue(Kernel_object::ref<node> n) { queue(Raw_scheduler::t_(), std::move(n)); }
    // Queues the jobs of the list, front to back.
    void add_jobs(owned_list&& list) {
        Raw_scheduler::t& sched = Raw_scheduler::t_();
        while (node* n = list.pop()) {
            queue(sched, adopt(n));
        }
    }

    void merge_waiting(state s, node* one, node* first, int64_t count) {
        if (s == state::Empty) {
            return;
        }
        switch (state_) {
        case state::Empty:
            state_ = s;
            one_ = one;
            first_ = first;
            count_ = count;
            return;
        case state::Empty_one_handler: {
            node* h = std::exchange(one_, nullptr);
            state_ = state::Empty_many_handlers;
            if (s == state::Empty_one_handler) {
                push_front(h);
                push_front(one);
            } else {
                first_ = first;
                count_ = count;
                push_front(h);
            }
            debug_bag_check(count_);
            return;
        }
        case state::Empty_many_handlers:
            if (s == state::Empty_one_handler) {
                push_front(one);
            } else {
                append_list(first, count);
            }
            debug_bag_check(count_);
            return;
        default:
            throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
        }
    }
    // The source end is full: this cell takes its value and queues its own handlers.
    void merge_full(const cell& source) {
        value_.emplace(*source.value_);
        run_handlers_on_full();
    }

    state state_ = state::Empty;
    bool never_ = false;
    node* one_ = nullptr;    // owned, in Empty_one_handler
    node* first_ = nullptr;  // owned list, in Empty_many_handlers
    int64_t count_ = 0;
    Kernel_object::ref<cell> indir_;
    std::optional<T> value_;
};

template <typename T>
using t = Kernel_object::ref<cell<T>>;

template <typename T>
t<T> create() {
    return Kernel_object::make<cell<T>>();
}
template <typename T>
t<T> create_never() {
    return t<T>(cell<T>::never());
}
// The value is built once, in the cell: a returned deferred costs no moves of it on the way.
template <typename T, typename U>
t<T> create_full(U&& v) {
    return Kernel_object::make<cell<T>>(std::in_place, std::forward<U>(v));
}
template <typename T, typename F>
void upon(const t<T>& i, F f) {
    i->upon(new Raw_handler::detail::node_of<T, F>(
        Raw_scheduler::detail::current_execution_context(), std::move(f)));
}
template <typename T>
Unregister::t install_removable_handler(const t<T>& i, const Raw_handler::t<T>& h) {
    return i->install_removable(new Raw_handler::detail::node_of_handler<T>(h));
}
template <typename T, typename F>
Unregister::t upon_removable(const t<T>& i, F f) {
    return i->install_removable(new Raw_handler::detail::node_of<T, F>(
        Raw_scheduler::detail::current_execution_context(), std::move(f)));
}
// "Empty", or (Full v).
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& i) {
    cell<T>* end = i->squash();
    if (end->get_state() != state::Full) {
        return parenlib::Sexp::atom("Empty");
    }
    return parenlib::Sexp::list({parenlib::Sexp::atom("Full"), sexp_of_value(end->value())});
}

}  // namespace nimbic::Raw_ivar

namespace nimbic::Raw_handler {
template <typename T>
const T& node<T>::value_of(Kernel_object::t* argument) noexcept {
    return static_cast<Raw_ivar::cell<T>*>(argument)->value();
}
}  // namespace nimbic::Raw_handler

// The scheduler record, which the cells' operations above use.
#include "concurrency/kernel/core/raw_scheduler.hpp"
