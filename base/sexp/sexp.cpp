#include "base/sexp/sexp.hpp"

#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

namespace parenlib::Sexp {

namespace detail {

// Parsing and freeing large trees allocates and frees millions of small blocks (nodes and
// the element arrays of short lists), so they come from per-thread free lists of fixed-size
// cells, one size class per 8 bytes up to 64, instead of the general allocator. Cells move
// in batches of fixed length: a thread holds at most a current batch and one full spare per
// class; a second full batch goes to a shared stack, from which threads that run dry take
// batches before carving a new slab. So every operation is O(1), and a thread that only
// frees blocks allocated by another does not make the pool grow without bound. Slabs are
// never returned. Under AddressSanitizer the general allocator is used, so that it keeps
// checking.
#if defined(__SANITIZE_ADDRESS__)

void* pool_allocate(std::size_t bytes) {
    return ::operator new(bytes);
}
void pool_free(void* p, std::size_t) noexcept {
    ::operator delete(p);
}

#else

namespace {

struct cell {
    cell* next;
};
constexpr std::size_t classes = max_pooled_bytes / 8 + 1;
constexpr std::size_t batch_bytes = 32 * 1024;
constexpr std::size_t batch_cells(std::size_t c) {
    return batch_bytes / (c * 8);
}

struct shared_pool {
    std::mutex lock;
    std::vector<cell*> full[classes];                             // batches of batch_cells(c) cells
    std::vector<std::pair<cell*, std::size_t>> partial[classes];  // left by exited threads
    std::vector<std::unique_ptr<unsigned char[]>> slabs;
};

shared_pool& pool() {
    static shared_pool* p = new shared_pool;  // never destroyed: blocks may outlive statics
    return *p;
}

// Plain thread-locals, so the hot path reaches them without an initialisation check.
thread_local cell* current[classes];
thread_local std::size_t current_count[classes];
thread_local cell* spare[classes];  // a full batch, or null

// Hands the cells of an exiting thread to the shared pool.
struct exit_hook {
    ~exit_hook() {
        shared_pool& p = pool();
        std::lock_guard guard(p.lock);
        for (std::size_t c = 1; c < classes; ++c) {
            if (current[c] != nullptr) {
                p.partial[c].emplace_back(current[c], current_count[c]);
            }
            if (spare[c] != nullptr) {
                p.full[c].push_back(spare[c]);
            }
            current[c] = spare[c] = nullptr;
            current_count[c] = 0;
        }
    }
};
thread_local exit_hook hook;

void refill(std::size_t c) {
    if (spare[c] != nullptr) {
        current[c] = std::exchange(spare[c], nullptr);
        current_count[c] = batch_cells(c);
        return;
    }
    (void)&hook;  // registers the exit hook of this thread
    shared_pool& p = pool();
    std::lock_guard guard(p.lock);
    if (!p.full[c].empty()) {
        current[c] = p.full[c].back();
        current_count[c] = batch_cells(c);
        p.full[c].pop_back();
        return;
    }
    if (!p.partial[c].empty()) {
        std::tie(current[c], current_count[c]) = p.partial[c].back();
        p.partial[c].pop_back();
        return;
    }
    const std::size_t size = c * 8;
    const std::size_t n = batch_cells(c);
    auto slab = std::make_unique<unsigned char[]>(size * n);
    cell* head = nullptr;
    for (std::size_t i = n; i-- > 0;) {
        auto* x = reinterpret_cast<cell*>(slab.get() + i * size);
        x->next = head;
        head = x;
    }
    current[c] = head;
    current_count[c] = n;
    p.slabs.push_back(std::move(slab));
}

// The current batch of class c is full: it becomes the spare, and an older spare goes to the
// shared pool.
void retire_full_batch(std::size_t c) {
    if (spare[c] != nullptr) {
        shared_pool& p = pool();
        std::lock_guard guard(p.lock);
        p.full[c].push_back(spare[c]);
    }
    spare[c] = current[c];
    current[c] = nullptr;
    current_count[c] = 0;
}

}  // namespace

void* pool_allocate(std::size_t bytes) {
    if (bytes > max_pooled_bytes) {
        return ::operator new(bytes);
    }
    const std::size_t c = (bytes + 7) / 8;
    if (current[c] == nullptr) {
        refill(c);
    }
    cell* x = current[c];
    current[c] = x->next;
    --current_count[c];
    // The next allocation of this class will write that cell; start fetching it now.
    __builtin_prefetch(current[c], 1);
    return x;
}

void pool_free(void* p, std::size_t bytes) noexcept {
    if (bytes > max_pooled_bytes) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = (bytes + 7) / 8;
    auto* x = static_cast<cell*>(p);
    x->next = current[c];
    current[c] = x;
    if (++current_count[c] == batch_cells(c)) {
        retire_full_batch(c);
    }
}

#endif

const std::vector<t>& empty_items() noexcept {
    static const std::vector<t> empty;
    return empty;
}

// Freeing a deep tree by plain recursion would overflow the stack: a node whose count drops
// to zero hands its children to an explicit work list before it is deleted.
void release(node* n) noexcept {
    std::vector<node*> pending;
    for (;;) {
        // A count of one means this handle is the only one: nobody can copy it meanwhile,
        // so the atomic decrement is skipped.
        if (n->refs.load(std::memory_order_acquire) == 1 ||
            n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (!n->is_atom) {
                for (t& child : n->items) {
                    if (child.node_ != nullptr) {
                        __builtin_prefetch(child.node_);
                        pending.push_back(std::exchange(child.node_, nullptr));
                    }
                }
            }
            delete n;
        }
        if (pending.empty()) {
            return;
        }
        n = pending.back();
        pending.pop_back();
    }
}

t list_of_moved(t* first, t* last) {
    t list(new node(std::vector<t>()));
    std::vector<t>& items = list.node_->items;
    items.reserve(static_cast<std::size_t>(last - first));
    // Element by element on purpose: a bulk move is compiled into a block copy and a block
    // clear, and the caller's destructors then read the cleared handles back before that
    // clear can be forwarded to them.
    for (; first != last; ++first) {
        items.push_back(std::move(*first));
    }
    return list;
}

}  // namespace detail

t atom(std::string text) {
    return t(new detail::node(std::move(text)));
}
t atom(std::string_view text) {
    return t(new detail::node(text));
}
t atom(const char* text) {
    return atom(std::string(text));
}
t list(std::vector<t> items) {
    return t(new detail::node(std::move(items)));
}
t list(std::initializer_list<t> items) {
    return list(std::vector<t>(items));
}

namespace {

// Walks two trees side by side without recursion; stops at the first difference.
int compare_iterative(const t& a, const t& b) noexcept {
    struct frame {
        const std::vector<t>* xs;
        const std::vector<t>* ys;
        std::size_t i;
    };
    auto shallow = [](const t& x, const t& y) -> int {
        if (x.is_atom() != y.is_atom()) {
            return x.is_atom() ? -1 : 1;
        }
        if (x.is_atom()) {
            int c = x.text().compare(y.text());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return 0;
    };
    if (a.same_node(b)) {
        return 0;
    }
    if (int c = shallow(a, b); c != 0 || a.is_atom()) {
        return c;
    }
    std::vector<frame> stack{{&a.items(), &b.items(), 0}};
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size() || f.i == f.ys->size()) {
            if (f.xs->size() != f.ys->size()) {
                return f.i == f.xs->size() ? -1 : 1;
            }
            stack.pop_back();
            continue;
        }
        const t& x = (*f.xs)[f.i];
        const t& y = (*f.ys)[f.i];
        ++f.i;
        if (x.same_node(y)) {
            continue;
        }
        if (int c = shallow(x, y); c != 0) {
            return c;
        }
        if (x.is_list()) {
            stack.push_back({&x.items(), &y.items(), 0});
        }
    }
    return 0;
}

}  // namespace

int compare(const t& a, const t& b) noexcept {
    return compare_iterative(a, b);
}

bool operator==(const t& a, const t& b) noexcept {
    return compare_iterative(a, b) == 0;
}

std::strong_ordering operator<=>(const t& a, const t& b) noexcept {
    return compare_iterative(a, b) <=> 0;
}

std::size_t hash(const t& s) noexcept {
    // FNV-1a over a pre-order walk, with markers for list opening and closing.
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ULL;
    };
    struct frame {
        const std::vector<t>* xs;
        std::size_t i;
    };
    auto visit = [&](const t& x, std::vector<frame>& stack) {
        if (x.is_atom()) {
            mix('a');
            for (unsigned char c : x.text()) {
                mix(c);
            }
            mix(0);
        } else {
            mix('(');
            stack.push_back({&x.items(), 0});
        }
    };
    std::vector<frame> stack;
    visit(s, stack);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size()) {
            mix(')');
            stack.pop_back();
            continue;
        }
        const t& x = (*f.xs)[f.i++];
        visit(x, stack);
    }
    return static_cast<std::size_t>(h);
}

}  // namespace parenlib::Sexp
