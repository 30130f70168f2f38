#pragma once

// Memory statistics and settings as two records, `tune` to change settings with a log line
// per change, and finalisers that run on one thread of their own once a heap block's last
// owner has gone. There is no collector: the statistics come from the allocator and the
// resource usage, and the settings are plain state kept for those who read them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/system/heap_block.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/tag.hpp"

namespace plinth::Plinth_gc {

// A float written with three significant digits ("%.2e"); read back by the float reader.
struct pretty_float {
    static parenlib::Sexp::t sexp_of(double x);
    static double of_sexp(const parenlib::Sexp::t& s);
};

namespace Stat {
struct t {
    double minor_words = 0;
    double promoted_words = 0;
    double major_words = 0;
    int64_t minor_collections = 0;
    int64_t major_collections = 0;
    int64_t heap_words = 0;
    int64_t heap_chunks = 0;
    int64_t live_words = 0;
    int64_t live_blocks = 0;
    int64_t free_words = 0;
    int64_t free_blocks = 0;
    int64_t largest_free = 0;
    int64_t fragments = 0;
    int64_t compactions = 0;
    int64_t top_heap_words = 0;
    int64_t stack_size = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "gc.Stat.t", field("minor_words", &t::minor_words).conv<pretty_float>(),
        field("promoted_words", &t::promoted_words).conv<pretty_float>(),
        field("major_words", &t::major_words).conv<pretty_float>(),
        field("minor_collections", &t::minor_collections),
        field("major_collections", &t::major_collections), field("heap_words", &t::heap_words),
        field("heap_chunks", &t::heap_chunks), field("live_words", &t::live_words),
        field("live_blocks", &t::live_blocks), field("free_words", &t::free_words),
        field("free_blocks", &t::free_blocks), field("largest_free", &t::largest_free),
        field("fragments", &t::fragments), field("compactions", &t::compactions),
        field("top_heap_words", &t::top_heap_words), field("stack_size", &t::stack_size));
}
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;
}  // namespace Stat

namespace Control {
struct t {
    int64_t minor_heap_size = 0;
    int64_t major_heap_increment = 0;
    int64_t space_overhead = 0;
    int64_t verbose = 0;
    int64_t max_overhead = 0;
    int64_t stack_limit = 0;
    int64_t allocation_policy = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("gc.Control.t",
                               field("minor_heap_size", &t::minor_heap_size).mutable_(),
                               field("major_heap_increment", &t::major_heap_increment).mutable_(),
                               field("space_overhead", &t::space_overhead).mutable_(),
                               field("verbose", &t::verbose).mutable_(),
                               field("max_overhead", &t::max_overhead).mutable_(),
                               field("stack_limit", &t::stack_limit).mutable_(),
                               field("allocation_policy", &t::allocation_policy).mutable_());
}
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;
}  // namespace Control

Control::t get();
void set(const Control::t& c);
Stat::t stat();
// As `stat`; nothing here is costly to count.
Stat::t quick_stat();
// Writes the statistics of `stat` on `c`, one "name: value" line each, in field order.
void print_stat(const Out_channel::t& c);
// The bytes the program holds from the allocator now. No running total of every allocation
// is kept, so this is what is allocated and not yet freed.
double allocated_bytes();

struct tune_options {
    // Called with "Gc.Control.<field>: <old> -> <new>" for each setting given.
    std::function<void(const std::string&)> logger = nullptr;
    std::optional<int64_t> minor_heap_size = std::nullopt;
    std::optional<int64_t> major_heap_increment = std::nullopt;
    std::optional<int64_t> space_overhead = std::nullopt;
    std::optional<int64_t> verbose = std::nullopt;
    std::optional<int64_t> max_overhead = std::nullopt;
    std::optional<int64_t> stack_limit = std::nullopt;
    std::optional<int64_t> allocation_policy = std::nullopt;
};
// Logs the given settings (allocation_policy first, minor_heap_size last), then applies the
// whole record.
void tune(const tune_options& o);

namespace detail {
// Starts the finaliser thread on the first call, once however many threads call at once.
void ensure_finalizer_thread();
// Queues `thunk` for the finaliser thread.
void enqueue_finalizer(std::function<void()> thunk);
}  // namespace detail

// Once the last owner of `b` goes, f runs with a fresh handle to the object on the finaliser
// thread; what it raises is reported on standard error and the thread goes on.
template <typename T, typename F>
void add_finalizer(const Heap_block::t<T>& b, F f) {
    // Registered first, so a handle that is no block starts no thread; a thunk queued before
    // the thread starts waits for it.
    Heap_block::on_release<T>(b, [f = std::move(f)](std::shared_ptr<T> fresh) {
        detail::enqueue_finalizer([f, fresh = std::move(fresh)] { f(fresh); });
    });
    detail::ensure_finalizer_thread();
}

// The settings every program starts with.
void init();

}  // namespace plinth::Plinth_gc
