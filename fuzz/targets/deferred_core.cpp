// The deferred core run by a small program over a handful of slots, each holding a reference
// to an ivar or deferred (or nothing): create one, empty or full; fill; connect (also onto a
// full target, which must raise); bind, map and both; upon, removable or not, one whose
// handler raises, and removal; drop a reference; run the jobs; peek; and two shapes built in
// one step, a chain made by `connect` held at its two ends and a pipeline of binds built ahead
// and finished in a given order. Each step is a byte naming the operation (modulo 16, see
// `step`) and its operands (slots modulo 8, values, a shape). A plain model runs the same
// program: groups of cells that share an end, the callbacks waiting on each, and a queue of
// jobs run in the order they were queued. The callbacks wait in the order the ivar's rules
// give: the first `upon` of an empty cell waits alone; a second makes a list holding the first
// then the second; later ones, and every removable handler, go in front; a fill queues the
// list front to back; `connect` merges the source's callbacks into the target's by its table
// (two single ones: the source's, then the target's; a single one and a list: the single one
// in front; two lists: the source's after the target's). Every fill gives a value no other
// fill gives, and `map` and `both` mix their inputs, so a step or handler run on the wrong
// group shows. After each step every slot must hold what the model says (its value, or the
// number of callbacks waiting at its end), and after each run of the jobs so must every cell
// the program holds, interior cells of the shapes included; every handler must have run as
// often as the model says (none inside the call that fills, connects or registers), with the
// value of its group, in the model's order; and the error of every handler that raised must
// have reached the monitor it was registered under, once. At the end every group that the
// program could still fill is filled, so every pending step finishes and nothing is left
// holding itself.
//
// Only the chains' own links and the steps' captures hold the cells in between, so the walks
// that rewrite chains meet cells that the walk itself may release. The model keeps one cell of
// each group that the program can still fill, which the final fill goes through. An input
// makes at most 1,500 cells and a shape at most 500, so that inputs run fast; the table tests
// of the kernel hold the long shapes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "fuzz/fuzz_target.hpp"

namespace deferred_core_fuzz {

using namespace nimbic;
using value = uint64_t;
using cell = Ivar::t<value>;

constexpr size_t visible_slots = 8;
constexpr size_t max_cells = 1'500;
// Monitors that raising handlers are registered under.
constexpr size_t monitors = 3;
// Handlers that raise, beyond which an input's handlers do not: a raise costs more than
// whole steps do.
constexpr int max_raising_handlers = 16;

// Who may fill a group: the program (it was made by `create`), a step of the scheduler (`map`,
// `both`), or nobody yet (a bind whose function has not run).
enum class filler : uint8_t { Program, System, Join };
enum class hstate : uint8_t { Waiting, Queued, Cancellable, Ran, Removed };
enum class rule_kind : uint8_t { Bind, Map, Both_first, Both_second };
// How an empty group's callbacks wait: none, one stored inline, or a list (which stays a list
// when removals empty it).
enum class waits : uint8_t { None, One, List };

struct item {
    bool is_rule;
    int index;
};
// Callbacks in the order a cell keeps them, stored last first, so that adding in front (what
// most registrations do) is a push.
class line {
public:
    void push_front(item it) { rev_.push_back(it); }
    void push_back(item it) { rev_.insert(rev_.begin(), it); }
    // `o`'s callbacks after these.
    void append(line&& o) {
        o.rev_.insert(o.rev_.end(), rev_.begin(), rev_.end());
        rev_ = std::move(o.rev_);
        o.rev_.clear();
    }
    const item& front() const { return rev_.back(); }
    size_t size() const { return rev_.size(); }
    void remove_handler(int h) {
        for (auto it = rev_.begin(); it != rev_.end(); ++it) {
            if (!it->is_rule && it->index == h) {
                rev_.erase(it);
                return;
            }
        }
    }
    // f on each, front first.
    template <typename F>
    void each(F f) const {
        for (auto it = rev_.rbegin(); it != rev_.rend(); ++it) {
            f(*it);
        }
    }
    void clear() { rev_.clear(); }

private:
    std::vector<item> rev_;
};
struct group {
    std::optional<value> v;
    filler by = filler::Program;
    int size = 1;
    waits how = waits::None;
    bool fill_refused = false;  // a fill of the full group has been tried and refused
    line waiting;
};
struct handler {
    int cell;
    hstate st;
    bool raises = false;
    int monitor = -1;  // the monitor its error goes to, when it raises
    value seen = 0;    // what the model says it ran with
};
// A bijection on the values: distinct inputs give distinct results, spread over all 64 bits.
value mix(value x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}
value map_value(value v, value k) {
    return mix(v + k);
}
value both_value(value a, value b) {
    return mix(a ^ mix(b));
}
// A handler's error, naming the handler.
struct raised : std::exception {
    explicit raised(int h) : h(h) {}
    int h;
};
struct rule {
    rule_kind kind;
    int a;
    int b;
    int dst;
    value k;
};

// The model: union-find over cells, the group data at each root.
class model {
public:
    int new_cell(filler by, std::optional<value> v) {
        parent_.push_back(static_cast<int>(parent_.size()));
        groups_.push_back(group{v, by, 1, waits::None, false, {}});
        return parent_.back();
    }
    int find(int c) {
        int root = c;
        while (parent_[root] != root) {
            root = parent_[root];
        }
        while (parent_[c] != root) {
            c = std::exchange(parent_[c], root);
        }
        return root;
    }
    group& of(int c) { return groups_[find(c)]; }
    size_t cells() const { return parent_.size(); }

    int add_handler(int c, bool removable, bool raises, int monitor) {
        handlers.push_back(handler{c, hstate::Waiting, raises, monitor});
        const int h = static_cast<int>(handlers.size()) - 1;
        group& g = of(c);
        if (g.v) {
            handlers[h].st = removable ? hstate::Cancellable : hstate::Queued;
            due_.push_back({false, h});
        } else if (removable) {
            install(g, {false, h});
        } else {
            upon(g, {false, h});
        }
        return h;
    }
    // A step of `bind`, `map` or `both`, registered as `upon` registers.
    void add_rule(int c, rule r) {
        rules_.push_back(r);
        const item it{true, static_cast<int>(rules_.size()) - 1};
        group& g = of(c);
        if (g.v) {
            due_.push_back(it);
        } else {
            upon(g, it);
        }
    }
    // The removal of handler `h`: whether it must raise.
    bool remove(int h) {
        handler& x = handlers[h];
        group& g = of(x.cell);
        switch (x.st) {
        case hstate::Waiting:
            g.waiting.remove_handler(h);
            x.st = hstate::Removed;
            return false;
        case hstate::Cancellable:
            x.st = hstate::Removed;
            return false;
        case hstate::Removed:
            return !g.v;
        case hstate::Queued:
        case hstate::Ran:
            return false;
        }
        return false;
    }
    void fill(int c, value v) {
        const int root = find(c);
        group& g = groups_[root];
        fuzz::require(!g.v, "model: a group is filled once");
        g.v = v;
        make_due(g);
        if (on_full) {
            on_full(root);
        }
    }
    // `connect` target source: the source's group joins the target's, its waiting callbacks
    // merged with the target's by the table of `connect`. A full source end stays apart, its
    // value copied to the target's; the cells are equal from then on, both full.
    void join(int target, int source, filler by) {
        const int gt = find(target);
        const int gs = find(source);
        if (gt == gs) {
            return;
        }
        fuzz::require(!groups_[gt].v, "model: the target of a join is not full");
        if (groups_[gs].v) {
            fill(gt, *groups_[gs].v);
            return;
        }
        group& t = groups_[gt];
        group& s = groups_[gs];
        line merged;
        waits how = t.how;
        if (s.how == waits::None) {
            merged = std::move(t.waiting);
        } else if (t.how == waits::None) {
            merged = std::move(s.waiting);
            how = s.how;
        } else if (t.how == waits::One) {
            // Two single callbacks make a list, the source's in front; a source's list takes
            // the target's one in front.
            merged = std::move(s.waiting);
            if (s.how == waits::One) {
                merged.push_back(t.waiting.front());
            } else {
                merged.push_front(t.waiting.front());
            }
            how = waits::List;
        } else if (s.how == waits::One) {
            merged = std::move(t.waiting);
            merged.push_front(s.waiting.front());
        } else {
            merged = std::move(t.waiting);
            merged.append(std::move(s.waiting));
        }
        t.waiting.clear();
        s.waiting.clear();
        const int root = t.size >= s.size ? gt : gs;
        const int other = root == gt ? gs : gt;
        group& r = groups_[root];
        parent_[other] = root;
        r.size += groups_[other].size;
        r.waiting = std::move(merged);
        r.how = how;
        r.by = by;
        if (on_join) {
            on_join(gt, gs, root);
        }
    }
    // Runs the queued jobs in order until none is left; the handlers that ran go to `ran`, in
    // the order they ran.
    void drain(std::vector<int>& ran) {
        while (!due_.empty()) {
            const item it = due_.front();
            due_.pop_front();
            if (!it.is_rule) {
                handler& h = handlers[it.index];
                if (h.st != hstate::Removed) {
                    h.st = hstate::Ran;
                    h.seen = *of(h.cell).v;
                    ++ran_count;
                    if (h.raises) {
                        raised.emplace_back(h.monitor, it.index);
                    }
                    ran.push_back(it.index);
                }
                continue;
            }
            const rule r = rules_[it.index];
            switch (r.kind) {
            case rule_kind::Bind:
                join(r.dst, r.b, of(r.b).by);
                break;
            case rule_kind::Map:
                fill(r.dst, map_value(*of(r.a).v, r.k));
                break;
            case rule_kind::Both_first:
                add_rule(r.b, rule{rule_kind::Both_second, r.a, r.b, r.dst, 0});
                break;
            case rule_kind::Both_second:
                fill(r.dst, both_value(*of(r.a).v, *of(r.b).v));
                break;
            }
        }
    }
    // Callbacks waiting at the group's end: its handlers and pending steps.
    size_t waiting(int c) { return of(c).waiting.size(); }

    std::vector<handler> handlers;
    int64_t ran_count = 0;
    // (monitor, handler) for each handler that raised, since the program last took them.
    std::vector<std::pair<int, int>> raised;
    // Told of each group that becomes full, and of each join (target root, source root, the
    // root that stays).
    std::function<void(int)> on_full;
    std::function<void(int, int, int)> on_join;

private:
    // `upon`: the first callback inline; the second makes a list of the two, the earlier in
    // front; later ones go in front.
    static void upon(group& g, item it) {
        switch (g.how) {
        case waits::None:
            g.how = waits::One;
            g.waiting.push_back(it);
            return;
        case waits::One:
            g.how = waits::List;
            g.waiting.push_back(it);
            return;
        case waits::List:
            g.waiting.push_front(it);
            return;
        }
    }
    // A removable handler always waits in a list, in front of what waits already.
    static void install(group& g, item it) {
        g.how = waits::List;
        g.waiting.push_front(it);
    }
    void make_due(group& g) {
        g.waiting.each([this](const item& it) {
            if (!it.is_rule) {
                handlers[it.index].st = hstate::Queued;
            }
            due_.push_back(it);
        });
        g.waiting.clear();
    }
    std::vector<int> parent_;
    std::vector<group> groups_;
    std::vector<rule> rules_;
    std::deque<item> due_;
};

struct slot {
    cell c;
    int id = -1;
};

class program {
public:
    program() {
        m_.on_full = [this](int root) { keepers_[static_cast<size_t>(root)] = {}; };
        m_.on_join = [this](int gt, int gs, int root) {
            cell keep = keepers_[static_cast<size_t>(gt)].raw
                            ? std::move(keepers_[static_cast<size_t>(gt)])
                            : std::move(keepers_[static_cast<size_t>(gs)]);
            keepers_[static_cast<size_t>(gt)] = {};
            keepers_[static_cast<size_t>(gs)] = {};
            keepers_[static_cast<size_t>(root)] = std::move(keep);
        };
    }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    void run(std::string_view input) {
        in_ = input;
        while (at_ < in_.size()) {
            step();
            check_visible();
        }
        settle();
    }

private:
    uint8_t byte() { return at_ < in_.size() ? static_cast<uint8_t>(in_[at_++]) : 0; }
    size_t visible() { return byte() % visible_slots; }
    bool room(size_t more) const { return m_.cells() + more <= max_cells; }

    void step() {
        switch (byte() % 16) {
        case 0:
            create(visible());
            return;
        case 1: {
            const size_t s = visible();
            byte();  // was the value, which is now a fresh one
            create_full(s);
            return;
        }
        case 2: {
            const size_t s = visible();
            byte();
            fill(s);
            return;
        }
        case 3: {
            const size_t t = visible();
            connect(t, visible());
            return;
        }
        case 4: {
            const size_t d = visible();
            const size_t a = visible();
            const size_t b = visible();
            byte();
            bind(d, a, b);
            return;
        }
        case 5: {
            const size_t d = visible();
            const size_t a = visible();
            byte();
            map(d, a);
            return;
        }
        case 6: {
            const size_t d = visible();
            const size_t a = visible();
            both(d, a, visible());
            return;
        }
        case 7:
            upon(visible(), false, false);
            return;
        case 8:
            upon(visible(), true, false);
            return;
        case 9:
            remove(byte());
            return;
        case 10:
            drop(visible());
            return;
        case 11:
            run_jobs();
            return;
        case 15: {
            const size_t s = visible();
            upon(s, false, true, byte() % monitors);
            return;
        }
        case 12:
            peek(visible());
            return;
        case 13: {
            const size_t end = visible();
            const size_t start = visible();
            const uint8_t shape = byte();
            chain(end, start, shape);
            return;
        }
        case 14: {
            const size_t x = visible();
            const size_t out = visible();
            const uint8_t shape = byte();
            pipeline(x, out, shape, byte());
            return;
        }
        }
    }

    slot& at(size_t s) {
        if (s >= slots_.size()) {
            slots_.resize(s + 1);
        }
        return slots_[s];
    }
    // A value no fill has given yet.
    value fresh() { return mix(++values_given_); }
    int new_id(filler by, std::optional<value> v) {
        const int id = m_.new_cell(by, v);
        keepers_.emplace_back();
        return id;
    }

    void create(size_t s) {
        cell c = Ivar::create<value>();
        const int id = new_id(filler::Program, std::nullopt);
        keepers_[static_cast<size_t>(id)] = c;
        at(s) = {std::move(c), id};
    }
    void create_full(size_t s) {
        const value v = fresh();
        at(s) = {Ivar::create_full(v), new_id(filler::Program, v)};
    }
    void fill(size_t s) {
        const value v = fresh();
        const slot x = at(s);
        if (!x.c.raw) {
            return;
        }
        group& g = m_.of(x.id);
        if (g.v) {
            // Once per group: the refusal builds an error, which costs more than the rest of
            // a step.
            if (!g.fill_refused) {
                bool raised = false;
                try {
                    Ivar::fill(x.c, v);
                } catch (const plinth::Info::Exn&) {
                    raised = true;
                }
                fuzz::require(raised, "filling a full ivar raises");
                g.fill_refused = true;
            }
            return;
        }
        if (m_.of(x.id).by != filler::Program) {
            return;
        }
        Ivar::fill(x.c, v);
        m_.fill(x.id, v);
    }
    void connect(size_t t, size_t s) {
        const slot target = at(t);
        const slot source = at(s);
        if (!target.c.raw || !source.c.raw) {
            return;
        }
        if (m_.of(target.id).v) {
            connect_onto_full(target, source);
            return;
        }
        if (m_.of(target.id).by != filler::Program || m_.of(source.id).by != filler::Program) {
            return;
        }
        Ivar::connect(target.c, source.c);
        m_.join(target.id, source.id, filler::Program);
    }
    // A caller's error unless the two share their end: it raises, and nothing changes. Which
    // full cells share an end is the core's own: a `connect` from a full source repoints the
    // source's chain at its target, which the model, keeping full groups apart, does not
    // follow. Only a source that is its own end is tried: along a longer source chain the walk
    // repoints the cells it passes at the target's end before it fails.
    void connect_onto_full(const slot& target, const slot& source) {
        const bool shared = end_of(target.c) == end_of(source.c);
        if (!shared && source.c.raw->get_state() == Raw_ivar::state::Indir) {
            return;
        }
        bool raised = false;
        try {
            Ivar::connect(target.c, source.c);
        } catch (const parenlib::Assert_failure&) {
            raised = true;
        }
        fuzz::require(raised != shared,
                      "connect onto a full target raises, unless the two share their end");
    }
    // `d` := bind a (fun _ -> what `b` holds now, or a determined deferred of a fresh value).
    void bind(size_t d, size_t a, size_t b) {
        const slot on = at(a);
        if (!on.c.raw) {
            return;
        }
        slot ret = at(b);
        if (!ret.c.raw) {
            const value v = fresh();
            ret = {Ivar::create_full(v), new_id(filler::Program, v)};
        }
        Deferred::t<value> r = Deferred::bind(
            Ivar::read(on.c), [ret = ret.c.raw](const value&) { return Deferred::t<value>{ret}; });
        const int id = new_id(filler::Join, std::nullopt);
        m_.add_rule(on.id, rule{rule_kind::Bind, on.id, ret.id, id, 0});
        at(d) = {Deferred::to_ivar(r), id};
    }
    void map(size_t d, size_t a) {
        const slot on = at(a);
        if (!on.c.raw) {
            return;
        }
        const value k = fresh();
        Deferred::t<value> r =
            Deferred::map(Ivar::read(on.c), [k](const value& v) { return map_value(v, k); });
        const int id = new_id(filler::System, std::nullopt);
        m_.add_rule(on.id, rule{rule_kind::Map, on.id, -1, id, k});
        at(d) = {Deferred::to_ivar(r), id};
    }
    void both(size_t d, size_t a, size_t b) {
        const slot x = at(a);
        const slot y = at(b);
        if (!x.c.raw || !y.c.raw) {
            return;
        }
        // `both` fills a cell of its own, which the `map` reads: a step more before `d`.
        Deferred::t<std::pair<value, value>> pair =
            Deferred::both(Ivar::read(x.c), Ivar::read(y.c));
        const int joined = new_id(filler::System, std::nullopt);
        m_.add_rule(x.id, rule{rule_kind::Both_first, x.id, y.id, joined, 0});
        Deferred::t<value> r = Deferred::map(pair, [](const std::pair<value, value>& p) {
            return map_value(both_value(p.first, p.second), 0);
        });
        const int id = new_id(filler::System, std::nullopt);
        m_.add_rule(joined, rule{rule_kind::Map, joined, -1, id, 0});
        at(d) = {Deferred::to_ivar(r), id};
    }
    void upon(size_t s, bool removable, bool raises, size_t monitor = 0) {
        const slot x = at(s);
        if (!x.c.raw) {
            return;
        }
        raises = raises && raising_handlers_++ < max_raising_handlers;
        const int h =
            m_.add_handler(x.id, removable, raises, raises ? static_cast<int>(monitor) : -1);
        runs_.push_back(0);
        values_.push_back(0);
        auto f = [this, h, raises](const value& v) {
            fuzz::require(++runs_[static_cast<size_t>(h)] == 1, "a handler runs once");
            values_[static_cast<size_t>(h)] = v;
            ++total_runs_;
            order_.push_back(h);
            if (raises) {
                throw raised(h);
            }
        };
        if (raises) {
            Monitor::within([&] { Ivar::upon(x.c, f); }, {.monitor = monitor_of(monitor)});
        } else if (removable) {
            removables_.emplace_back(h, Ivar::upon_(x.c, f));
        } else {
            Ivar::upon(x.c, f);
        }
    }
    // The `i`th monitor of raising handlers, made on first use: it hears the errors sent to it
    // and to no other.
    const Monitor::t& monitor_of(size_t i) {
        while (monitors_.size() <= i) {
            const int index = static_cast<int>(monitors_.size());
            Monitor::handle_errors(
                [this] {
                    monitors_.push_back(Monitor::current());
                    return Deferred::return_(plinth::unit{});
                },
                [this, index](const std::exception_ptr& e) {
                    try {
                        std::rethrow_exception(Monitor::extract_exn(e));
                    } catch (const raised& r) {
                        heard_.emplace_back(index, r.h);
                    }
                });
        }
        return monitors_[i];
    }
    void remove(uint8_t which) {
        if (removables_.empty()) {
            return;
        }
        const auto& [h, u] = removables_[which % removables_.size()];
        const bool must_raise = m_.remove(h);
        bool raised = false;
        try {
            Unregister::unregister(u);
        } catch (const plinth::Doubly_linked::Elt_does_not_belong_to_list&) {
            raised = true;
        }
        fuzz::require(raised == must_raise, "a removal raises only when removed before the fill");
    }
    void drop(size_t s) { at(s) = {}; }
    void run_jobs(bool held_too = true) {
        order_.clear();
        Scheduler::run_cycles_until_no_jobs_remain();
        std::vector<int> ran;
        m_.drain(ran);
        Scheduler::t& sched = Scheduler::t_();
        fuzz::require(!Scheduler::uncaught_exn(sched), "every error is heard");
        fuzz::require(Scheduler::num_pending_jobs(sched) == 0, "the jobs all ran");
        fuzz::require(order_ == ran, "handlers run in the order their cells queued them");
        std::sort(heard_.begin(), heard_.end());
        std::sort(m_.raised.begin(), m_.raised.end());
        fuzz::require(heard_ == m_.raised,
                      "the error of each handler that raised reaches its own monitor, once");
        heard_.clear();
        m_.raised.clear();
        for (int h : ran) {
            fuzz::require(runs_[static_cast<size_t>(h)] == 1, "a handler whose value came ran");
            fuzz::require(values_[static_cast<size_t>(h)] ==
                              m_.handlers[static_cast<size_t>(h)].seen,
                          "a handler ran with its group's value");
        }
        if (held_too) {
            check_held();
        }
    }
    void peek(size_t s) {
        const slot x = at(s);
        if (x.c.raw) {
            fuzz::require(Ivar::peek(x.c) == m_.of(x.id).v, "peek gives the group's value");
        }
    }
    void move(size_t to, size_t from) {
        slot x = std::move(at(from));
        at(from) = {};
        at(to) = std::move(x);
    }

    // t(n) -> ... -> t(1), `connect t(k) t(k+1)` for k from n-1 down to 1, each cell with a
    // handler when the shape asks; t(n) goes to `start`, t(1) to `end`. The cells in between are
    // held, and compared, when the shape asks; else only the chain's links hold them.
    void chain(size_t end, size_t start, uint8_t shape) {
        static constexpr int64_t lengths[] = {2, 3, 4, 5, 10, 50, 200, 500};
        const int64_t n = lengths[shape % 8];
        const bool handlers = shape & 8;
        if (!room(static_cast<size_t>(n))) {
            return;
        }
        holding_ = shape & 16;
        const size_t prev = visible_slots;
        const size_t next = visible_slots + 1;
        slots_.resize(visible_slots + 2);
        create(prev);
        hold(prev);
        if (handlers) {
            upon(prev, false, false);
        }
        at(start) = at(prev);
        for (int64_t k = 1; k < n; ++k) {
            create(next);
            hold(next);
            if (handlers) {
                upon(next, false, false);
            }
            connect(next, prev);
            move(prev, next);
        }
        move(end, prev);
        slots_.resize(visible_slots);
        holding_ = false;
        check_held();
    }

    // On x (created when `x` holds nothing), for k = 1..depth: c(k) a fresh ivar and r(k) a
    // step on c(k) and r(k-1), r(0) being x: `bind (read c(k)) (fun _ -> r(k-1))`, that followed
    // by a `map`, or `both` of that and c(k); each r(k) with a handler, r(depth) to `out`. The
    // c(k) are then filled in the order the shape picks (innermost first, outermost first or
    // random), the jobs run after each fill; x is left to the program. The cells made on the
    // way are held, and compared, when the shape asks.
    void pipeline(size_t x, size_t out, uint8_t shape, uint8_t seed) {
        static constexpr int64_t depths[] = {1, 2, 3, 4, 10, 50, 100, 250};
        const size_t n = static_cast<size_t>(depths[shape % 8]);
        const uint8_t order = ((shape >> 3) & 3) % 3;
        const bool mixed = shape & 32;
        if (!room(4 * n + 1)) {
            return;
        }
        holding_ = shape & 64;
        if (!at(x).c.raw) {
            create(x);
        }
        const size_t r = visible_slots;
        const size_t joined = visible_slots + 1;
        const size_t c0 = visible_slots + 2;
        slots_.resize(c0 + n + 1);
        at(r) = at(x);
        for (size_t k = 1; k <= n; ++k) {
            create(c0 + k);
            hold(c0 + k);
            bind(joined, c0 + k, r);
            hold(joined);
            switch (mixed ? k % 3 : 0) {
            case 0:
                move(r, joined);
                break;
            case 1:
                map(r, joined);
                hold(r);
                break;
            default:
                both(r, joined, c0 + k);
                hold(r);
                break;
            }
            drop(joined);
            upon(r, false, false);
        }
        move(out, r);
        std::vector<size_t> fills(n);
        for (size_t k = 0; k < n; ++k) {
            fills[k] = order == 1 ? n - k : k + 1;
        }
        if (order == 2) {
            uint32_t state = seed + 1u;
            for (size_t k = n; k > 1; --k) {
                state = state * 1103515245u + 12345u;
                std::swap(fills[k - 1], fills[(state >> 8) % k]);
            }
        }
        holding_ = false;
        for (size_t k : fills) {
            fill(c0 + k);
            drop(c0 + k);
            run_jobs(false);
        }
        slots_.resize(visible_slots);
        check_held();
    }

    // The end of the chain from `c`, by a walk that rewrites nothing, so that looking keeps the
    // chains as they are.
    static const Raw_ivar::cell<value>* end_of(const cell& c) {
        const Raw_ivar::cell<value>* end = c.raw.get();
        while (end->get_state() == Raw_ivar::state::Indir) {
            end = end->indir();
        }
        return end;
    }

    // A cell holds what its group holds: the value, or as many callbacks waiting at the end of
    // its chain as the group has.
    void check_cell(const slot& x) {
        if (!x.c.raw) {
            return;
        }
        const Raw_ivar::cell<value>* end = end_of(x.c);
        const std::optional<value> v = m_.of(x.id).v;
        if (v) {
            fuzz::require(end->get_state() == Raw_ivar::state::Full && end->value() == *v,
                          "a cell of a full group holds its value");
            return;
        }
        fuzz::require(end->get_state() != Raw_ivar::state::Full,
                      "a cell of an empty group is empty");
        const size_t waiting = static_cast<size_t>(end->handler_count()) +
                               (end->get_state() == Raw_ivar::state::Empty_one_handler ? 1 : 0);
        fuzz::require(waiting == m_.waiting(x.id), "the callbacks of a group wait at its end");
    }
    // Each visible slot holds what its group holds; no handler ran outside a run of the jobs.
    void check_visible() {
        fuzz::require(total_runs_ == m_.ran_count,
                      "handlers run only as jobs, once their value came");
        for (size_t s = 0; s < visible_slots && s < slots_.size(); ++s) {
            check_cell(slots_[s]);
        }
    }
    // The held interior cells too: after the shapes and the runs of the jobs, as walking every
    // chain after every step would cost the square of its length.
    void check_held() {
        for (const slot& x : held_) {
            check_cell(x);
        }
    }
    void hold(size_t s) {
        if (holding_ && at(s).c.raw) {
            held_.push_back(at(s));
        }
    }

    // Fills every group that the program could still fill, runs the jobs: every handler not
    // removed has run; then lets go of everything.
    void settle() {
        for (size_t id = 0; id < keepers_.size(); ++id) {
            if (keepers_[id].raw) {
                const cell c = keepers_[id];
                const value v = fresh();
                Ivar::fill(c, v);
                m_.fill(static_cast<int>(id), v);
            }
        }
        run_jobs();
        check_visible();
        for (size_t h = 0; h < m_.handlers.size(); ++h) {
            fuzz::require(m_.handlers[h].st == hstate::Ran || m_.handlers[h].st == hstate::Removed,
                          "model: every handler ran or was removed");
        }
        slots_.clear();
        held_.clear();
        removables_.clear();
        monitors_.clear();
        Scheduler::run_cycles_until_no_jobs_remain();
        fuzz::require(Scheduler::num_pending_jobs(Scheduler::t_()) == 0, "nothing is left queued");
    }

    std::string_view in_;
    size_t at_ = 0;
    model m_;
    std::vector<slot> slots_ = std::vector<slot>(visible_slots);
    std::vector<cell> keepers_;  // per root: a cell of a group the program can still fill
    std::vector<int64_t> runs_;
    std::vector<value> values_;
    int64_t total_runs_ = 0;
    std::vector<int> order_;  // the handlers run by the current run of the jobs, in order
    std::vector<Monitor::t> monitors_;
    std::vector<std::pair<int, int>> heard_;  // (monitor, handler) of each error heard
    value values_given_ = 0;
    // Interior cells of the shapes that asked to be held, so that they are compared too.
    std::vector<slot> held_;
    bool holding_ = false;
    int raising_handlers_ = 0;
    std::vector<std::pair<int, Unregister::t>> removables_;
};

}  // namespace deferred_core_fuzz

CHOMPLET_FUZZ_TARGET(deferred_core) {
    deferred_core_fuzz::program p;
    p.run(input);
}
