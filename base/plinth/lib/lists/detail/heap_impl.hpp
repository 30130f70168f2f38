#pragma once

// Template bodies of base/plinth/lib/lists/heap.hpp.
//
// How it works: the heap's array holds one reference to each node in it, with a copy of the
// node's value that the comparisons read, and every node in it has `pos` equal to its slot. A node
// leaves the array only with `pos` set to -1, so a node's `heap` pointer is followed only while
// `pos` >= 0, that is while the heap holds it and is therefore alive; a dying heap sets `pos` to -1
// in all its nodes. Reference counts are plain integers: a heap and its handles belong to one
// thread.

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "base/plinth/lib/lists/detail/heap_slots.hpp"
#include "base/sexp/core/small_pool.hpp"

namespace plinth::Heap {

namespace detail {

template <typename T>
struct node {
    impl<T>* heap;  // identity only, unless pos >= 0
    int64_t pos;
    T el;
    uint32_t refs = 1;
};

// Nodes come from the small-object pool: one general allocation per push would dominate the
// cost of a small heap.
template <typename T>
node<T>* new_node(impl<T>* heap, int64_t pos, T el) {
    static_assert(alignof(node<T>) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* p = parenlib::Small_pool::allocate(sizeof(node<T>));
    try {
        return new (p) node<T>{heap, pos, std::move(el)};
    } catch (...) {
        parenlib::Small_pool::deallocate(p, sizeof(node<T>));
        throw;
    }
}

template <typename T>
void release(node<T>* n) noexcept {
    if (--n->refs != 0) {
        return;
    }
    n->~node();
    parenlib::Small_pool::deallocate(n, sizeof(node<T>));
}

// A slot of the heap's array: the node and a copy of its value, so that comparisons read
// the array alone.
template <typename T>
struct slot {
    T key;
    node<T>* n;
};

// The heap's array and handles. The steps that compare are in `ordered_by`, compiled with the
// caller's own comparison; reaching them costs one virtual call per operation instead of an
// indirect call per comparison.
template <typename T>
struct impl : std::enable_shared_from_this<impl<T>> {
    slot_array<slot<T>> ar;
    compare_fn<T> cmp;  // what `get_cmp` hands out
    int64_t min_size;
    // The steps running the comparison: the comparison may reach the heap, which then refuses
    // to change under them.
    mutable int64_t comparing = 0;

    class comparing_guard {
    public:
        explicit comparing_guard(const impl& h) noexcept : h_(h) { ++h_.comparing; }
        ~comparing_guard() { --h_.comparing; }
        comparing_guard(const comparing_guard&) = delete;
        comparing_guard& operator=(const comparing_guard&) = delete;

    private:
        const impl& h_;
    };
    void ensure_can_change() const {
        if (comparing > 0) {
            raise_changed_while_comparing();
        }
    }

    impl(compare_fn<T> c, int64_t m) : cmp(std::move(c)), min_size(std::max<int64_t>(m, 0)) {
        ar.set_capacity(static_cast<size_t>(min_size));
    }
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;
    virtual ~impl() {
        for (slot<T>& s : ar) {
            s.n->pos = -1;
            release(s.n);
        }
    }

    size_t len() const { return ar.size(); }
    node<T>* at(size_t i) const { return ar[i].n; }
    void place(size_t i, slot<T>&& s) {
        ar[i] = std::move(s);
        ar[i].n->pos = static_cast<int64_t>(i);
    }

    // Capacity max(1.5 n, min_size) when growing to n slots.
    void append(slot<T>&& s) {
        if (ar.size() == ar.capacity()) {
            const auto want = static_cast<int64_t>(static_cast<double>(ar.size() + 1) * 1.5);
            ar.set_capacity(static_cast<size_t>(std::max(want, min_size)));
        }
        ar.push_back(std::move(s));
    }

    // Shrinks to max(1.5 n, min_size) once fewer than half the slots are in use. A shrink that
    // fails keeps the bigger array: no result depends on the capacity.
    void fit() noexcept {
        const auto cap = static_cast<int64_t>(ar.capacity());
        const auto n = static_cast<int64_t>(ar.size());
        if (cap > min_size && n < cap / 2) {
            try {
                ar.set_capacity(static_cast<size_t>(
                    std::max(static_cast<int64_t>(static_cast<double>(n) * 1.5), min_size)));
            } catch (...) {
            }
        }
    }

    // Moves the slot at i down below every strictly smaller child (the left one first), over
    // the first n slots; returns where it came to rest.
    virtual size_t sift_down(size_t i, size_t n) = 0;
    // Moves the slot at p up past every strictly greater ancestor; returns where it came to rest.
    virtual size_t sift_up(size_t p) = 0;
    // Restores the order around slot p after its value changed or another took its place;
    // returns where that slot came to rest.
    virtual size_t settle(size_t p) = 0;
    // The slot of an element comparing equal to `v`, searched depth-first from the root.
    virtual std::optional<size_t> find(const T& v) const = 0;
    // Whether no child compares smaller than its parent.
    virtual bool ordered() const = 0;
    // A new empty heap with the same comparison and least capacity.
    virtual std::shared_ptr<impl> empty_copy() const = 0;

    void swap_slots(size_t i, size_t j) noexcept {
        std::swap(ar[i], ar[j]);
        ar[i].n->pos = static_cast<int64_t>(i);
        ar[j].n->pos = static_cast<int64_t>(j);
    }

    // Takes back, without comparing, a move of the slot at `from` that came to rest at `to`:
    // the slots between them are one line of ancestors, each shifted one step along it.
    void unmove(size_t from, size_t to) noexcept {
        if (to > from) {
            for (size_t x = to; x != from; x = (x - 1) / 2) {
                swap_slots(x, (x - 1) / 2);
            }
        } else {
            for (size_t x = from; x != to; x = (x - 1) / 2) {
                swap_slots(x, to);
            }
        }
    }

    // Moves the slot at i along the path that `next(i, key)` gives (the slot to pull into
    // the hole at i, or i itself to stop), then drops it into the last hole, which it
    // returns. A raise of `next` leaves every slot where it was.
    template <typename Next>
    size_t move_hole(size_t i, Next&& next) {
        const comparing_guard guard(*this);
        const size_t from = i;
        slot<T> moving = std::move(ar[i]);
        try {
            for (size_t s = next(i, moving.key); s != i; s = next(i, moving.key)) {
                place(i, std::move(ar[s]));
                i = s;
            }
        } catch (...) {
            place(i, std::move(moving));
            unmove(from, i);
            throw;
        }
        place(i, std::move(moving));
        return i;
    }

    // Adds `n` (in no heap) at the end and sifts it up; returns where it came to rest. A raise
    // leaves the heap as it was.
    size_t insert(node<T>& n) {
        n.heap = this;
        const size_t last = len();
        append({n.el, &n});
        size_t rest = 0;
        try {
            rest = sift_up(last);
        } catch (...) {
            ar.pop_back().n->pos = -1;
            throw;
        }
        ++n.refs;
        return rest;
    }

    // Takes back, without comparing, the insertion that came to rest at `rest`, the heap
    // unchanged since.
    void uninsert(size_t rest) noexcept {
        unmove(len() - 1, rest);
        node<T>* n = ar.pop_back().n;
        n->pos = -1;
        release(n);
    }

    // A slot taken out of the array: its node (pos -1) keeps the array's reference. `rest` is
    // where the former last slot, put in its place, came to rest, when p is below the length.
    struct taken {
        slot<T> s;
        size_t p;
        size_t rest;
    };

    // Takes the slot at p out and restores the order. A raise leaves the heap as it was. The
    // array keeps its capacity until `finish`, so that `untake` needs no allocation.
    taken take(size_t p) {
        ensure_can_change();
        if (p + 1 == len()) {
            taken out{ar.pop_back(), p, p};
            out.s.n->pos = -1;
            return out;
        }
        taken out{std::move(ar[p]), p, p};
        out.s.n->pos = -1;
        place(p, ar.pop_back());
        try {
            out.rest = settle(p);
        } catch (...) {
            put_back(out);
            throw;
        }
        return out;
    }

    // Takes back, without comparing, a take of the heap unchanged since.
    void untake(taken& out) noexcept {
        if (out.p < len()) {
            unmove(out.p, out.rest);
        }
        put_back(out);
    }

    // The node taken, with the array's reference; the array shrinks as its policy asks.
    node<T>* finish(taken& out) noexcept {
        fit();
        return out.s.n;
    }

private:
    // The slot at p goes back to the end, the taken one back to p.
    void put_back(taken& out) noexcept {
        const size_t end = len();
        ar.push_back(std::move(out.p < end ? ar[out.p] : out.s));
        ar[end].n->pos = static_cast<int64_t>(end);
        if (out.p < end) {
            place(out.p, std::move(out.s));
        }
    }
};

// A heap ordered by `Cmp`, a comparison the compiler sees through.
template <typename T, typename Cmp>
struct ordered_by final : impl<T> {
    Cmp compare;

    ordered_by(Cmp c, int64_t m) : impl<T>(compare_fn<T>(c), m), compare(std::move(c)) {}

    int order(const T& a, const T& b) const { return static_cast<int>(compare(a, b)); }

    size_t sift_down(size_t i, size_t n) override {
        auto& ar = this->ar;
        return this->move_hole(i, [this, &ar, n](size_t at, const T& key) {
            const size_t l = 2 * at + 1;
            const size_t r = l + 1;
            size_t s = at;
            const T* smallest = &key;
            if (l < n && order(ar[l].key, *smallest) < 0) {
                s = l;
                smallest = &ar[l].key;
            }
            if (r < n && order(ar[r].key, *smallest) < 0) {
                s = r;
            }
            return s;
        });
    }

    size_t sift_up(size_t p) override {
        auto& ar = this->ar;
        return this->move_hole(p, [this, &ar](size_t at, const T& key) {
            if (at == 0) {
                return at;
            }
            const size_t q = (at - 1) / 2;
            return order(key, ar[q].key) < 0 ? q : at;
        });
    }

    size_t settle(size_t p) override {
        bool up = false;
        if (p > 0) {
            const typename impl<T>::comparing_guard guard(*this);
            up = order(this->ar[p].key, this->ar[(p - 1) / 2].key) < 0;
        }
        return up ? sift_up(p) : sift_down(p, this->len());
    }

    std::optional<size_t> find(const T& v) const override {
        const typename impl<T>::comparing_guard guard(*this);
        const auto& ar = this->ar;
        std::vector<size_t> todo;
        if (!ar.empty()) {
            todo.push_back(0);
        }
        while (!todo.empty()) {
            const size_t i = todo.back();
            todo.pop_back();
            const int c = order(ar[i].key, v);
            if (c == 0) {
                return i;
            }
            if (c < 0) {
                // Right pushed first so that the left subtree is searched first.
                for (size_t child : {2 * i + 2, 2 * i + 1}) {
                    if (child < ar.size()) {
                        todo.push_back(child);
                    }
                }
            }
        }
        return std::nullopt;
    }

    bool ordered() const override {
        const typename impl<T>::comparing_guard guard(*this);
        const auto& ar = this->ar;
        for (size_t i = 0; i < ar.size(); ++i) {
            for (size_t c : {2 * i + 1, 2 * i + 2}) {
                if (c < ar.size() && order(ar[c].key, ar[i].key) < 0) {
                    return false;
                }
            }
        }
        return true;
    }

    std::shared_ptr<impl<T>> empty_copy() const override {
        return std::make_shared<ordered_by>(compare, this->min_size);
    }
};

template <typename T>
heap_el<T> share(node<T>* n) {
    ++n->refs;
    return heap_el<T>(n);
}

// Takes the top out; the caller receives the array's reference to it.
template <typename T>
heap_el<T> take_top(impl<T>& h) {
    typename impl<T>::taken out = h.take(0);
    return heap_el<T>(h.finish(out));
}

// Whether `pred` holds for the top, which is held for the call, and the top is still the top
// once it has returned (`pred` may have popped it or emptied the heap).
template <typename T, typename P>
bool top_passes(const t<T>& h, P&& pred) {
    const heap_el<T> judged = share(h.impl().at(0));
    return pred(static_cast<const T&>(judged.node().el)) && judged.node().pos == 0 &&
           judged.node().heap == &h.impl();
}

}  // namespace detail

template <typename T>
heap_el<T>::heap_el(const heap_el& o) noexcept : n_(o.n_) {
    if (n_ != nullptr) {
        ++n_->refs;
    }
}

template <typename T>
heap_el<T>& heap_el<T>::operator=(heap_el o) noexcept {
    std::swap(n_, o.n_);
    return *this;
}

template <typename T>
heap_el<T>::~heap_el() {
    if (n_ != nullptr) {
        detail::release(n_);
    }
}

template <typename T>
bool heap_el_is_valid(const heap_el<T>& h) {
    return h.node().pos >= 0;
}

template <typename T>
const T& heap_el_get_el(const heap_el<T>& h) {
    return h.node().el;
}

template <typename T>
t<T> heap_el_get_heap_exn(const heap_el<T>& h) {
    if (h.node().pos < 0) {
        detail::raise_failure("Heap.heap_el_get_heap: heap element not in any heap");
    }
    return t<T>(h.node().heap->shared_from_this());
}

template <typename T>
int64_t length(const t<T>& h) {
    return static_cast<int64_t>(h.impl().len());
}

template <typename T>
bool is_empty(const t<T>& h) {
    return h.impl().ar.empty();
}

template <typename T>
const compare_fn<T>& get_cmp(const t<T>& h) {
    return h.impl().cmp;
}

template <typename T, typename Cmp>
requires comparison<Cmp, T> t<T> create(Cmp cmp, size_options o) {
    return t<T>(
        std::make_shared<detail::ordered_by<T, Cmp>>(std::move(cmp), o.min_size.value_or(16)));
}

template <typename T, typename Cmp>
requires comparison<Cmp, T> t<T> of_array(const std::vector<T>& a, Cmp cmp, size_options o) {
    const auto n = static_cast<int64_t>(a.size());
    if (n == 0) {
        return Heap::create<T>(std::move(cmp), o);
    }
    auto impl = std::make_shared<detail::ordered_by<T, Cmp>>(
        std::move(cmp), o.min_size.value_or(std::max<int64_t>(n / 2, 16)));
    impl->ar.reserve(a.size());
    for (int64_t i = 0; i < n; ++i) {
        const T& v = a[static_cast<size_t>(i)];
        impl->ar.push_back({v, detail::new_node(impl.get(), i, v)});
    }
    if (n >= 2) {
        for (int64_t i = (n - 2) / 2; i >= 0; --i) {
            impl->sift_down(static_cast<size_t>(i), static_cast<size_t>(n));
        }
    }
    return t<T>(std::move(impl));
}

template <typename T>
t<T> copy(const t<T>& h) {
    const detail::impl<T>& from = h.impl();
    std::shared_ptr<detail::impl<T>> impl = from.empty_copy();
    impl->ar.reserve(from.ar.size());
    for (const detail::slot<T>& s : from.ar) {
        impl->ar.push_back({s.key, detail::new_node(impl.get(), s.n->pos, s.n->el)});
    }
    return t<T>(std::move(impl));
}

template <typename T>
bool mem(const t<T>& h, const std::type_identity_t<T>& v) {
    return h.impl().find(v).has_value();
}

template <typename T>
bool heap_el_mem(const t<T>& h, const heap_el<T>& el) {
    return el.node().pos >= 0 && el.node().heap == &h.impl();
}

template <typename T>
heap_el<T> find_heap_el_exn(const t<T>& h, const std::type_identity_t<T>& v) {
    auto i = h.impl().find(v);
    if (!i.has_value()) {
        throw parenlib::Not_found();
    }
    return detail::share(h.impl().at(*i));
}

template <typename T>
std::optional<T> top(const t<T>& h) {
    if (is_empty(h)) {
        return std::nullopt;
    }
    return h.impl().at(0)->el;
}

template <typename T>
T top_exn(const t<T>& h) {
    if (is_empty(h)) {
        throw Empty();
    }
    return h.impl().at(0)->el;
}

template <typename T>
std::optional<heap_el<T>> top_heap_el(const t<T>& h) {
    if (is_empty(h)) {
        return std::nullopt;
    }
    return detail::share(h.impl().at(0));
}

template <typename T>
heap_el<T> top_heap_el_exn(const t<T>& h) {
    if (is_empty(h)) {
        throw Empty();
    }
    return detail::share(h.impl().at(0));
}

template <typename T, typename F>
void iter(const t<T>& h, F&& f) {
    const detail::impl<T>& impl = h.impl();
    for (size_t i = 0; i < impl.len(); ++i) {
        if (impl.at(i)->pos < 0) {
            return;
        }
        const heap_el<T> held = detail::share(impl.at(i));  // `f` may remove it
        f(held.node().el);
    }
}

template <typename T>
std::optional<heap_el<T>> pop_heap_el(const t<T>& h) {
    if (is_empty(h)) {
        return std::nullopt;
    }
    return detail::take_top(h.impl());
}

template <typename T>
heap_el<T> pop_heap_el_exn(const t<T>& h) {
    if (is_empty(h)) {
        throw Empty();
    }
    return detail::take_top(h.impl());
}

template <typename T>
std::optional<T> pop(const t<T>& h) {
    if (is_empty(h)) {
        return std::nullopt;
    }
    const heap_el<T> el = detail::take_top(h.impl());
    return el.node().el;
}

template <typename T>
T pop_exn(const t<T>& h) {
    return pop_heap_el_exn(h).node().el;
}

// The top that `pred` judges is held for the call, so that popping it there frees nothing.
template <typename T, typename P>
std::optional<heap_el<T>> cond_pop_heap_el(const t<T>& h, P&& pred) {
    if (is_empty(h)) {
        return std::nullopt;
    }
    if (!detail::top_passes(h, pred)) {
        return std::nullopt;
    }
    return detail::take_top(h.impl());
}

template <typename T, typename P>
std::optional<T> cond_pop(const t<T>& h, P&& pred) {
    auto el = cond_pop_heap_el(h, std::forward<P>(pred));
    if (!el.has_value()) {
        return std::nullopt;
    }
    return el->node().el;
}

template <typename T>
void push_heap_el(const t<T>& h, const heap_el<T>& el) {
    detail::node<T>& n = el.node();
    if (n.pos >= 0) {
        detail::raise_failure("Heap.push_heap_el: heap element already in a heap");
    }
    detail::impl<T>& impl = h.impl();
    impl.ensure_can_change();
    impl.insert(n);
}

template <typename T>
heap_el<T> push(const t<T>& h, std::type_identity_t<T> v) {
    heap_el<T> el(detail::new_node(&h.impl(), -1, std::move(v)));
    push_heap_el(h, el);
    return el;
}

template <typename T>
void remove(const heap_el<T>& el) {
    detail::node<T>& n = el.node();
    if (n.pos < 0) {
        detail::raise_assert();
    }
    detail::impl<T>& impl = *n.heap;
    typename detail::impl<T>::taken out = impl.take(static_cast<size_t>(n.pos));
    detail::release(impl.finish(out));  // the caller's handle keeps it alive
}

template <typename T>
void update(const heap_el<T>& el, std::type_identity_t<T> v) {
    detail::node<T>& n = el.node();
    if (n.pos < 0) {
        detail::raise_assert();
    }
    detail::impl<T>& impl = *n.heap;
    impl.ensure_can_change();
    const auto p = static_cast<size_t>(n.pos);
    // The old value comes back if the comparison raises.
    T key = v;
    std::swap(impl.ar[p].key, key);
    std::swap(n.el, v);
    try {
        impl.settle(p);
    } catch (...) {
        std::swap(impl.ar[p].key, key);
        std::swap(n.el, v);
        throw;
    }
}

template <typename T>
bool check_heap_property(const t<T>& h) {
    return h.impl().ordered();
}

template <typename T, typename F>
parenlib::Sexp::t sexp_of_heap_el(F&& sexp_of_elt, const heap_el<T>& el) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("heap"), atom("<opaque>")}),
                 list({atom("pos"), parenlib::Conv::sexp_of_int(el.node().pos)}),
                 list({atom("el"), sexp_of_elt(el.node().el)})});
}

template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& h) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    std::vector<parenlib::Sexp::t> els;
    for (const detail::slot<T>& s : h.impl().ar) {
        els.push_back(sexp_of_heap_el(sexp_of_elt, detail::share(s.n)));
    }
    return list({list({atom("ar"), list(std::move(els))}), list({atom("cmp"), atom("<fun>")})});
}

}  // namespace plinth::Heap
