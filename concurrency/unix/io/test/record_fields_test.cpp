/*
 * Compares the generated field lists of the reader, writer and descriptor records with their
 * printed forms, and checks that the reader and writer invariants reject damaged records. The
 * fixture opens a pipe, resets the scheduler and wraps both ends before a test body runs. Field
 * tests read names, mutability, getters and setters through the generated list and compare them
 * with live records. Invariant tests overwrite fields directly, call the invariant and examine
 * what it throws.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/test/record_form_keys.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Field = parenlib::Slotgen::Field;
using Names = std::vector<std::string>;

// Each field's name, marked when the field has a setter.
template <typename Fields>
Names io_described() {
    // The lambda is generic because each field has its own descriptor type. A settable pos comes
    // out as "pos (mutable)", a field without a setter as its bare name.
    return Fields::map_poly([](const auto& d) {
        return std::string(Field::name(d)) + (d.is_mutable ? " (mutable)" : "");
    });
}

// Both ends of a pipe as descriptor records, under a fresh kernel scheduler.
struct Io_record_fields : testing::Test {
    // Initialised before the constructor body, so both descriptors exist when the body wraps them:
    // first for reading, second for writing.
    std::pair<Unix::File_descr::t, Unix::File_descr::t> ends = Unix::pipe();
    Raw_fd::t read_end;
    Raw_fd::t write_end;

    Io_record_fields() {
        Scheduler::reset_in_forked_process();
        read_end = Raw_fd::create(Raw_fd::Kind::Fifo{}, ends.first, plinth::Info::of_string("r"));
        write_end = Raw_fd::create(Raw_fd::Kind::Fifo{}, ends.second, plinth::Info::of_string("w"));
    }
    ~Io_record_fields() override {
        // The raw descriptors are closed here, not through the records. A test that closed them
        // through read_end or write_end would lead to a second close of the same number.
        Unix::close(ends.first);
        Unix::close(ends.second);
    }
    // Each call puts a separate writer on the same write_end, with no limit on the age of buffered
    // bytes.
    Writer::t writer() const {
        return Writer::create(write_end, {.buffer_age_limit = Writer::Unlimited{}});
    }
};

// Each record's field list is its printed form's keys, with setters where the field changes.
TEST_F(Io_record_fields, FieldsFollowThePrintedRecords) {
    Reader::t r = Reader::create(read_end);
    Writer::t w = writer();
    EXPECT_EQ(Reader::Fields::field_names(), test::record_form_keys(Reader::sexp_of_t(r)));
    EXPECT_EQ(Writer::Fields::field_names(), test::record_form_keys(Writer::sexp_of_t(w)));
    // Vector equality checks order as well as names, so adding, moving or renaming a field, or
    // changing whether it has a setter, means changing this list too.
    EXPECT_EQ(io_described<Reader::Fields>(),
              (Names{"fd", "id", "buf (mutable)", "pos (mutable)", "available (mutable)",
                     "wirepack_len_buf", "wirepack_buf (mutable)", "state (mutable)",
                     "close_finished", "last_read_time (mutable)"}));
    EXPECT_EQ(io_described<Writer::Fields>(), (Names{"id",
                                                     "fd (mutable)",
                                                     "monitor",
                                                     "background_writer_state (mutable)",
                                                     "syscall",
                                                     "bytes_received (mutable)",
                                                     "bytes_written (mutable)",
                                                     "scheduled (mutable)",
                                                     "scheduled_bytes (mutable)",
                                                     "buf (mutable)",
                                                     "scheduled_back (mutable)",
                                                     "back (mutable)",
                                                     "flushes",
                                                     "close_state (mutable)",
                                                     "close_finished",
                                                     "producers_to_flush_at_close",
                                                     "flush_at_shutdown_elt (mutable)",
                                                     "check_buffer_age (mutable)",
                                                     "consumer_left",
                                                     "raise_when_consumer_leaves (mutable)"}));
    (*Field::setter(Reader::Fields::field<3>))(*r, 5);
    // Index 3 counts from zero over fd, id, buf, pos. Reading r->pos directly shows that the
    // setter wrote to the record itself and not to a copy.
    EXPECT_EQ(r->pos, 5);
    EXPECT_EQ(Field::get(Writer::Fields::field<0>, *w), Writer::id(w));
}

// The reader's invariant: the unconsumed bytes lie within the buffer.
TEST_F(Io_record_fields, ReaderInvariantCatchesBytesOutsideTheBuffer) {
    struct row {
        const char* what;
        int64_t pos, available;
        bool holds;
    };
    // With a 16-byte buffer, 15 + 1 = 16 just fits and 8 + 9 = 17 does not. Position -1 with count
    // 0 sums to less than 16, so an upper bound on the sum alone would miss it.
    const row rows[] = {
        {"empty", 0, 0, true},
        {"the whole buffer", 0, 16, true},
        {"the last byte", 15, 1, true},
        {"negative position", -1, 0, false},
        {"negative count", 0, -1, false},
        {"past the end", 8, 9, false},
    };
    // One reader serves all rows, since each row overwrites both fields before the check.
    Reader::t r = Reader::create(read_end, {.buf_len = 16});
    for (const row& x : rows) {
        r->pos = x.pos;
        r->available = x.available;
        // Keeps this value unless an Assert_failure replaces it with the file name the assertion
        // carries. An exception of another type leaves the loop and fails the test.
        std::string got = "holds";
        try {
            Reader::invariant(r);
        } catch (const parenlib::Assert_failure& e) {
            got = e.file();
        }
        EXPECT_EQ(got, x.holds ? "holds" : "reader") << x.what;
    }
}

// The writer's invariant names the first field whose check fails.
TEST_F(Io_record_fields, WriterInvariantNamesTheBrokenField) {
    using State = Writer::Background_writer_state::t;
    // Pairs a way to damage a fresh writer with the field the invariant should report. A field
    // name of zero length means that no exception is expected.
    struct row {
        const char* field;
        std::function<void(Writer::record&)> break_;
    };
    // The first failing check wins, so several rows change a second field to get past earlier
    // ones. Setting bytes_received to 3 alone is reported under background_writer_state; with
    // scheduled_bytes also 3, the report moves on to scheduled_bytes.
    const row rows[] = {
        {"", [](Writer::record&) {}},
        {"background_writer_state", [](Writer::record& x) { x.bytes_received = 3; }},
        {"background_writer_state",
         [](Writer::record& x) {
             x.background_writer_state = State::Stopped_permanently;
             x.bytes_received = x.back = 2;
         }},
        {"bytes_written", [](Writer::record& x) { x.bytes_written = x.bytes_received = -1; }},
        {"scheduled",
         [](Writer::record& x) {
             // Both numbers in the slice are zero, so the queue gains an entry while the byte
             // counters stay as they were.
             x.scheduled.emplace_back(Writer::iovec{x.buf, 0, 0},
                                      Writer::Destroy_or_keep::t::Destroy);
         }},
        {"scheduled_bytes", [](Writer::record& x) { x.scheduled_bytes = x.bytes_received = 3; }},
        {"scheduled_back",
         [](Writer::record& x) {
             x.scheduled_back = -1;
             // Moving scheduled_back from 0 to -1 makes back - scheduled_back one larger, and one
             // received byte balances that.
             x.bytes_received = 1;
         }},
        {"back", [](Writer::record& x) { x.back = x.scheduled_back = x.buf.length() + 1; }},
        {"close_finished", [](Writer::record& x) { Ivar::fill(x.close_finished, plinth::unit{}); }},
        {"flush_at_shutdown_elt",
         [](Writer::record& x) {
             // Filling close_finished on an open writer is reported under close_finished. Marking
             // the writer closed as well makes the two agree, and the next complaint is
             // flush_at_shutdown_elt.
             x.close_state = Writer::Close_state::t::Closed;
             Ivar::fill(x.close_finished, plinth::unit{});
         }},
        {"consumer_left", [](Writer::record& x) { Ivar::fill(x.consumer_left, plinth::unit{}); }},
    };
    for (const row& x : rows) {
        // A fresh writer per row is required: the damage stays in the record, and an ivar can be
        // filled only once.
        Writer::t w = writer();
        x.break_(*w);
        std::string got;
        try {
            Writer::invariant(w);
        } catch (...) {
            got = test::describe_exn(std::current_exception());
        }
        if (*x.field == '\0') {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_NE(got.find("writer invariant failed"), std::string::npos) << got;
            // The opening parenthesis and the "((id" that starts the printed record pin down the
            // whole name. Searching for "(back((id" cannot match inside "(scheduled_back((id".
            EXPECT_NE(got.find(std::string("(") + x.field + "((id"), std::string::npos)
                << x.field << ": " << got;
        }
    }
}

// The descriptor record's fields are its printed form's keys; setters where the field changes.
TEST_F(Io_record_fields, FdFieldsFollowThePrintedRecord) {
    EXPECT_EQ(Raw_fd::Fields::field_names(), test::record_form_keys(Raw_fd::sexp_of_t(read_end)));
    EXPECT_EQ(io_described<Raw_fd::Fields>(),
              (Names{"file_descr", "info (mutable)", "kind (mutable)", "supports_nonblock",
                     "have_set_nonblock (mutable)", "state (mutable)", "watching",
                     "watching_has_changed (mutable)", "num_active_syscalls (mutable)",
                     "close_finished"}));
    (*Field::setter(Raw_fd::Fields::field<8>))(*read_end, 2);
    // Index 8, counted from zero in the list above, is num_active_syscalls.
    EXPECT_EQ(read_end->num_active_syscalls, 2);
    EXPECT_EQ(Field::get(Raw_fd::Fields::field<0>, *read_end), ends.first);
    // Puts the count back to zero, so the record does not go on claiming two system calls in
    // progress.
    read_end->num_active_syscalls = 0;
}

}  // namespace
}  // namespace nimbic
