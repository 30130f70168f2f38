/*
 * Keeps descriptor records in a bounded table keyed by descriptor number, with `to_int` turning a
 * key into its index. Adding and removing both take the key from the record's own `file_descr`,
 * and `invariant` checks that the two still agree. Failures are raised with the table's contents
 * attached.
 */
#include "concurrency/unix/scheduler/fd_by_descr.hpp"

#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Fd_by_descr {

namespace Table = plinth::Bounded_int_table;
namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::list;

t create(int64_t num_file_descrs) {
    return Table::create<Raw_fd::File_descr, Raw_fd::t>(
        num_file_descrs,
        [](const Raw_fd::File_descr& fd) { return int64_t{Unix::File_descr::to_int(fd)}; },
        Unix::File_descr::sexp_of_t);
}

int64_t num_file_descrs(const t& table) {
    return table.num_keys;
}

// With `num_keys` 1024, descriptors 0 and 1023 fit, while -1 and 1024 do not.
bool fits(const t& table, Raw_fd::File_descr fd) {
    const int64_t n = Unix::File_descr::to_int(fd);
    return n >= 0 && n < table.num_keys;
}

void add_exn(t& table, const Raw_fd::t& fd) {
    // A taken number comes back from the table as a `Duplicate` value, not as an exception, so it
    // has to be tested for here and raised.
    if (std::holds_alternative<Table::Duplicate<Raw_fd::t>>(
            Table::add(table, fd->file_descr, fd))) {
        Sexp_failure::raise("attempt to overwrite existing fd",
                            list({Raw_fd::sexp_of_t(fd), sexp_of_t(table)}));
    }
}

void remove(t& table, const Raw_fd::t& fd) {
    Table::remove(table, fd->file_descr);
}

std::optional<Raw_fd::t> find(const t& table, Raw_fd::File_descr fd) {
    return Table::find(table, fd);
}

void invariant(const t& table) {
    try {
        Table::invariant(table);
        // A record filed under another number would be found, and removed, through the wrong
        // descriptor.
        Table::iter(table, [](const Raw_fd::File_descr& key, const Raw_fd::t& fd) {
            if (key != fd->file_descr) {
                throw parenlib::Assert_failure("fd_by_descr", __LINE__, 0);
            }
            Raw_fd::invariant(fd);
        });
    } catch (...) {
        Sexp_failure::raise_current("Fd_by_descr.invariant failure", sexp_of_t(table));
    }
}

parenlib::Sexp::t sexp_of_t(const t& table) {
    return Table::sexp_of_t(Unix::File_descr::sexp_of_t, Raw_fd::sexp_of_t, table);
}

}  // namespace nimbic::Fd_by_descr
