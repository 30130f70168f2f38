#pragma once

// Bytes moved through descriptors, in total and per kind of descriptor. The counters only
// grow; they are touched only by the scheduler thread.

#include <cstdint>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "concurrency/unix/scheduler/raw_fd.hpp"

namespace nimbic::Io_stats {

struct t {
    int64_t total = 0;
    int64_t char_ = 0;
    int64_t fifo = 0;
    int64_t file = 0;
    int64_t socket = 0;
    bool operator==(const t&) const = default;
};

t create();
// Adds `bytes` to the total and to the counter of `kind`; every socket state counts as one.
void update(t& s, const Raw_fd::Kind::t& kind, int64_t bytes);
int64_t total(const t& s);
int64_t get(const t& s, const Raw_fd::Kind::t& kind);
// ((total N) (char N) (fifo N) (file N) (socket N))
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace nimbic::Io_stats
