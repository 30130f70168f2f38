/*
 * Checks that the field descriptions of the pipe, consumer, blocked read, blocked flush and
 * throttle records agree with the records themselves. Names are compared with the keys of a
 * printed instance, and mutability with a fixed list of names. Reads and writes made through a
 * description are then compared with what the public calls report for the same record.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/test/pipe_test_util.hpp"
#include "concurrency/kernel/pipes/throttle.hpp"

namespace {

using namespace nimbic;
using namespace nimbic::test;
namespace Field = parenlib::Slotgen::Field;
using parenlib::Sexp::t;
using Names = std::vector<std::string>;

class Pipe_fields : public kernel {};

// The keys of a record form, in order.
Names keys(const t& form) {
    Names out;
    // An item of the form is a pair whose first part is the key: `((id 3)(buffer()))` gives {"id",
    // "buffer"}.
    for (const t& pair : form.items()) {
        out.push_back(pair.items()[0].text());
    }
    return out;
}

// The visitor must give one result type for fields of many types, so a field that can't change
// gives an empty string, which the loop drops.
template <typename Fields>
Names mutable_fields() {
    Names out;
    for (const std::string& name : Fields::map_poly([](const auto& d) {
             return d.is_mutable ? std::string(Field::name(d)) : std::string();
         })) {
        if (!name.empty()) {
            out.push_back(name);
        }
    }
    return out;
}

// Each record's field list is its printed form's keys; only the fields that change after
// creation have setters.
TEST_F(Pipe_fields, NamesAndMutableFieldsFollowTheRecords) {
    auto [r, w] = Pipe::create<int64_t>();
    Pipe::Consumer::t c =
        Pipe::add_consumer(r, [] { return Deferred::return_(Pipe::Flushed_result::Ok); });
    // Built by hand, so there is a waiting read to print without queueing one in the pipe.
    Pipe::Blocked_read::t<int64_t> waiting{
        Pipe::Blocked_read::One<int64_t>{Ivar::create<Pipe::read_result<int64_t>>()}, c};
    Pipe::Blocked_flush::t flush{1, Ivar::create<Pipe::Flushed_result>()};
    Throttle::t th = Throttle::create({.continue_on_error = false, .max_concurrent_jobs = 1});
    struct row {
        Names names, form, mutables;
    };
    const row rows[] = {
        {Pipe::Fields<int64_t>::field_names(),
         keys(Pipe::sexp_of_t(parenlib::Conv::sexp_of_int, r)),
         mutable_fields<Pipe::Fields<int64_t>>()},
        {Pipe::Consumer::Fields::field_names(), keys(Pipe::Consumer::sexp_of_t(c)),
         mutable_fields<Pipe::Consumer::Fields>()},
        {Pipe::Blocked_read::Fields<int64_t>::field_names(),
         keys(Pipe::Blocked_read::sexp_of_t(parenlib::Conv::sexp_of_int, waiting)),
         mutable_fields<Pipe::Blocked_read::Fields<int64_t>>()},
        {Pipe::Blocked_flush::Fields::field_names(), keys(Pipe::Blocked_flush::sexp_of_t(flush)),
         mutable_fields<Pipe::Blocked_flush::Fields>()},
        {Throttle::Fields::field_names(), keys(Throttle::sexp_of_t(th)),
         mutable_fields<Throttle::Fields>()},
    };
    const Names expected_mutables[] = {
        {"size_budget", "pushback", "num_values_read", "consumers", "upstream_flusheds"},
        {"values_read"},
        {},
        {},
        {},
    };
    // `rows` and `expected_mutables` are matched by position: a record added to one needs an entry
    // at the same place in the other.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].names, rows[i].form);
        EXPECT_EQ(rows[i].mutables, expected_mutables[i]) << i;
    }
    Ivar::fill(flush.ready, Pipe::Flushed_result::Ok);
}

// Accessors read and setters write the very record behind both ends.
TEST_F(Pipe_fields, AccessorsAndSettersReachTheRecord) {
    auto [r, w] = Pipe::create<int64_t>();
    using F = Pipe::Fields<int64_t>;
    // The field is read through the reader and the id through the writer; they agree because both
    // ends point to one record.
    EXPECT_EQ(Field::get(F::field<0>, *r.p), Pipe::id(w));
    (*Field::setter(F::field<2>))(*w.p, 7);
    EXPECT_EQ(Pipe::size_budget(r), 7);
    // A setter is an optional, empty for a field fixed at creation.
    EXPECT_FALSE(Field::setter(F::field<0>).has_value());

    Throttle::t th = Throttle::create({.continue_on_error = true, .max_concurrent_jobs = 3});
    EXPECT_EQ(Field::get(Throttle::Fields::field<0>, *th), 3);
    EXPECT_TRUE(Field::get(Throttle::Fields::field<1>, *th));
    // Pipe::equal compares identity, whichever end it is given, so fields 2 and 3 must belong to
    // the same pipe.
    EXPECT_TRUE(Pipe::equal(Field::get(Throttle::Fields::field<2>, *th),
                            Field::get(Throttle::Fields::field<3>, *th)));
}

}  // namespace
