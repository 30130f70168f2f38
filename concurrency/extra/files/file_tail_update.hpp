#pragma once

// What a file tail delivers: data, warnings about the file while the tail goes on, and the
// error that ends it, each with a one-line human text and an S-expression form.

#include <exception>
#include <string>
#include <variant>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::File_tail {

namespace Error {
// The exception raised while opening, positioning or reading the file.
struct Read_failed {
    std::exception_ptr exn;
    bool operator==(const Read_failed&) const = default;
};
// The exception raised while opening the file or querying its status.
struct Stat_failed {
    std::exception_ptr exn;
    bool operator==(const Stat_failed&) const = default;
};
// The name now denotes a file with another inode.
struct File_replaced {
    bool operator==(const File_replaced&) const = default;
};
// The file is shorter than the tail knows it to be.
struct File_shrank {
    bool operator==(const File_shrank&) const = default;
};
using t = std::variant<Read_failed, Stat_failed, File_replaced, File_shrank>;
// The exceptions are not shown.
std::string to_string_hum(const t& e);
parenlib::Sexp::t sexp_of_t(const t& e);
}  // namespace Error

namespace Warning {
// Unread data has waited this long since the file last grew.
struct Did_not_reach_eof_for {
    plinth::Span::t span = 0;
    bool operator==(const Did_not_reach_eof_for&) const = default;
};
// A read has been held back this long by zero bytes.
struct Delayed_due_to_null_reads_for {
    plinth::Span::t span = 0;
    bool operator==(const Delayed_due_to_null_reads_for&) const = default;
};
struct Reached_eof {
    bool operator==(const Reached_eof&) const = default;
};
struct No_longer_delayed_due_to_null_reads {
    bool operator==(const No_longer_delayed_due_to_null_reads&) const = default;
};
using t = std::variant<Did_not_reach_eof_for, Delayed_due_to_null_reads_for, Reached_eof,
                       No_longer_delayed_due_to_null_reads>;
std::string to_string_hum(const t& w);
parenlib::Sexp::t sexp_of_t(const t& w);
}  // namespace Warning

namespace Update {
// One whole line without its line ending, or the bytes of one read.
struct Data {
    std::string data;
    bool operator==(const Data&) const = default;
};
// `file` is the name exactly as the tail was given it.
struct Warning {
    std::string file;
    File_tail::Warning::t warning;
    bool operator==(const Warning&) const = default;
};
// Nothing follows it.
struct Error {
    std::string file;
    File_tail::Error::t error;
    bool operator==(const Error&) const = default;
};
using t = std::variant<Data, Warning, Error>;
std::string to_string_hum(const t& u);
parenlib::Sexp::t sexp_of_t(const t& u);
}  // namespace Update

}  // namespace nimbic::File_tail
