/*
 * Keeps one record of length and running iterations per union-find class, so a change made through
 * one handle is seen through all the others. Updates copy the record out, alter it and store it
 * back. A running iteration blocks length changes but not merging. The registration at the end
 * gives the list exceptions their printed forms.
 */
#include "base/plinth/lib/containers/doubly_linked.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Doubly_linked {

namespace detail::Header {

t create() {
    // Starts at 1 because an empty list has no header: one is made together with its first
    // element.
    return Union_find::create(record{1, 0});
}

bool equal(const t& a, const t& b) {
    return Union_find::same_class(a, b);
}

int64_t length(const t& h) {
    return Union_find::get(h).length;
}

int64_t iterations_in_progress(const t& h) {
    return Union_find::get(h).iterations_in_progress;
}

void incr_length(int64_t amount, const t& h) {
    record r = Union_find::get(h);
    if (r.iterations_in_progress > 0) {
        throw Attempt_to_mutate_list_during_iteration();
    }
    // Reached only with no iteration running; a negative amount shortens the list.
    r.length += amount;
    Union_find::set(h, r);
}

bool merge(const t& h1, const t& h2) {
    // Summing a class with itself would double both counts.
    if (Union_find::same_class(h1, h2)) {
        return false;
    }
    // Both records are read before the union, which leaves one record for the two handles. Lengths
    // 3 and 2, with one iteration on each, give {5, 2}, and the two destructors bring 2 back to 0.
    const record r1 = Union_find::get(h1);
    const record r2 = Union_find::get(h2);
    Union_find::union_(h1, h2);
    // Iterations running over either list keep guarding the united one.
    Union_find::set(
        h1, record{r1.length + r2.length, r1.iterations_in_progress + r2.iterations_in_progress});
    return true;
}

iteration::iteration(const t& h) : h_(h) {
    record r = Union_find::get(h_);
    ++r.iterations_in_progress;
    Union_find::set(h_, r);
}

iteration::~iteration() {
    // Lowers the count of whatever record the class holds now (a transfer may have merged it).
    record r = Union_find::get(h_);
    --r.iterations_in_progress;
    Union_find::set(h_, r);
}

}  // namespace detail::Header

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    add_auto<Elt_does_not_belong_to_list>([](const Elt_does_not_belong_to_list&) {
        return list({atom("Doubly_linked.Elt_does_not_belong_to_list")});
    });
    add_auto<Transfer_src_and_dst_are_same_list>([](const Transfer_src_and_dst_are_same_list&) {
        return list({atom("Doubly_linked.Transfer_src_and_dst_are_same_list")});
    });
    add_auto<Attempt_to_mutate_list_during_iteration>(
        [](const Attempt_to_mutate_list_during_iteration&) {
            return list({atom("Doubly_linked.Attempt_to_mutate_list_during_iteration")});
        });
}

}  // namespace plinth::Doubly_linked
