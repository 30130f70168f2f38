#pragma once

// The scheduler's table from descriptor number to its record: at most one record per number.

#include <cstdint>
#include <optional>

#include "base/plinth/lib/utility/bounded_int_table.hpp"
#include "concurrency/unix/scheduler/raw_fd.hpp"

namespace nimbic::Fd_by_descr {

using t = plinth::Bounded_int_table::t<Raw_fd::File_descr, Raw_fd::t>;

// Descriptors 0 .. num_file_descrs - 1 fit.
t create(int64_t num_file_descrs);
int64_t num_file_descrs(const t& table);
bool fits(const t& table, Raw_fd::File_descr fd);
// Fails with "attempt to overwrite existing fd" when the number is taken, and with the
// table's out-of-range error when it does not fit.
void add_exn(t& table, const Raw_fd::t& fd);
// Removes whatever record holds the descriptor's number.
void remove(t& table, const Raw_fd::t& fd);
std::optional<Raw_fd::t> find(const t& table, Raw_fd::File_descr fd);
template <typename F>
void iter(const t& table, F&& f) {
    plinth::Bounded_int_table::iter_vals(table, f);
}
template <typename A, typename F>
A fold(const t& table, A init, F&& f) {
    return plinth::Bounded_int_table::fold(table, std::move(init),
                                           [&](const Raw_fd::File_descr&, const Raw_fd::t& fd,
                                               A acc) { return f(std::move(acc), fd); });
}
void invariant(const t& table);
parenlib::Sexp::t sexp_of_t(const t& table);

}  // namespace nimbic::Fd_by_descr
