#pragma once

// The root of every exception the system raises, and the platform's standard exceptions.
//
// An exception's S-expression form comes from the converter registry (`Conv::sexp_of_exn`),
// keyed by the exception's dynamic type; `what()` is the machine form of that rendering.
// Exceptions held as values are `std::exception_ptr`.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace parenlib {

// Backtrace recording, a process-wide switch that is off at start. While it is on, every
// exception of this system records the text of the call stack when it is created.
void set_record_backtraces(bool on) noexcept;
bool record_backtraces() noexcept;

class Exception : public std::exception {
public:
    Exception();
    // The cached text is not copied: a copy renders itself anew.
    Exception(const Exception& other) noexcept
        : std::exception(), backtrace_(other.backtrace_) {}
    Exception& operator=(const Exception& other) noexcept {
        backtrace_ = other.backtrace_;
        return *this;
    }

    // The call stack's text recorded at creation, or null when recording was off.
    const std::string* backtrace() const noexcept { return backtrace_.get(); }

    // The machine form of `Conv::sexp_of_exn(*this)`, computed on first use.
    const char* what() const noexcept override;

private:
    mutable std::once_flag what_once_;
    mutable std::string what_;
    std::shared_ptr<const std::string> backtrace_;
};

// An exception carrying one message text.
class Text_exception : public Exception {
public:
    explicit Text_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// An exception carrying a source position.
class Position_exception : public Exception {
public:
    Position_exception(std::string file, int64_t line, int64_t column)
        : file_(std::move(file)), line_(line), column_(column) {}
    const std::string& file() const noexcept { return file_; }
    int64_t line() const noexcept { return line_; }
    int64_t column() const noexcept { return column_; }

private:
    std::string file_;
    int64_t line_;
    int64_t column_;
};

// The generic failure.
class Failure : public Text_exception {
    using Text_exception::Text_exception;
};
// Misuse of an operation.
class Invalid_argument : public Text_exception {
    using Text_exception::Text_exception;
};
// An operating-system call failed.
class Sys_error : public Text_exception {
    using Text_exception::Text_exception;
};
// A lookup found nothing.
class Not_found : public Exception {};
// End of input.
class End_of_file : public Exception {};
// An integer division or remainder by zero.
class Division_by_zero : public Exception {};
// Early exit from a loop.
class Exit : public Exception {};
// A failed assertion.
class Assert_failure : public Position_exception {
    using Position_exception::Position_exception;
};
// A case analysis matched nothing.
class Match_failure : public Position_exception {
    using Position_exception::Position_exception;
};

}  // namespace parenlib
