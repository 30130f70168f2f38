/*
 * Checks a tail's record apart from any real file: its list of fields against its sexp form, which
 * fields may change, and what the invariant refuses. The fixture fills a record by hand and starts
 * no reading, so a test can set a field to a bad value and call the invariant straight away.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/extra/files/file_tail.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace nimbic {
namespace {

namespace Field = parenlib::Slotgen::Field;
using Names = std::vector<std::string>;

class File_tail_record : public test::kernel {
protected:
    // Sets the file name, the chunker and the writing end of the pipe; the rest keep their
    // defaults. The invariant must accept this record, since a test calls it before breaking
    // anything.
    File_tail::t make() {
        auto [r, w] = Pipe::create<File_tail::Update::t>();
        auto tail = std::make_shared<File_tail::record>();
        tail->file = "f";
        tail->chunker = File_tail::Chunker::create(true);
        tail->pipe_w = w;
        return tail;
    }
};

// The keys of a record form, in order.
Names keys(const parenlib::Sexp::t& form) {
    Names out;
    for (const parenlib::Sexp::t& pair : form.items()) {
        out.push_back(pair.items()[0].text());
    }
    return out;
}

TEST_F(File_tail_record, FieldsFollowTheFormAndOnlyTheStateChanges) {
    File_tail::t tail = make();
    EXPECT_EQ(File_tail::Fields::field_names(), keys(File_tail::sexp_of_t(tail)));
    Names mutables;
    // Fields that cannot change give an empty name, because the results go into one list with an
    // entry per field; the loop then drops the empty ones.
    for (const std::string& name : File_tail::Fields::map_poly([](const auto& d) {
             return d.is_mutable ? std::string(Field::name(d)) : std::string();
         })) {
        if (!name.empty()) {
            mutables.push_back(name);
        }
    }
    EXPECT_EQ(mutables, (Names{"read_buf", "file_pos", "file_len", "most_recent_file_len_increase",
                               "file_inode", "need_to_report_eof"}));
}

TEST_F(File_tail_record, InvariantChecksChunkerAndPositions) {
    File_tail::t tail = make();
    File_tail::invariant(tail);
    auto fails = [](const File_tail::t& t) {
        try {
            File_tail::invariant(t);
        } catch (const std::exception& e) {
            // The tail's own form comes with the failure.
            return std::string(e.what()).find("invariant failed") != std::string::npos &&
                   std::string(e.what()).find("(file_pos ") != std::string::npos;
        }
        return false;
    };
    tail->file_pos = -1;
    EXPECT_TRUE(fails(tail));
    // Put back to 0 so that the chunker is the one broken part in the next check.
    tail->file_pos = 0;
    tail->chunker = File_tail::Chunker::By_line{"a\n"};
    EXPECT_TRUE(fails(tail));
}

}  // namespace
}  // namespace nimbic
