#pragma once

// The root of every exception the system raises, and the platform's standard exceptions.
//
// An exception's S-expression form comes from the converter registry (`Conv::sexp_of_exn`),
// keyed by the exception's dynamic type; `what()` is the machine form of that rendering.
// Exceptions held as values are `std::exception_ptr`.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace parenlib {

// Backtrace recording, a process-wide switch that is off at start. While it is on, every
// exception of this system records the text of the call stack when it is created.
void set_record_backtraces(bool on) noexcept;
bool record_backtraces() noexcept;
// The call stack's text recorded by the exception of this system created last on the calling
// thread, or the empty text when that one recorded none. C++ offers no hook on the exception
// raised last, so creation stands in for raising.
std::string latest_backtrace();

class Exception : public std::exception {
public:
    Exception();
    // The cached texts are not copied: a copy renders itself anew.
    Exception(const Exception& other) noexcept : std::exception(), backtrace_(other.backtrace_) {}
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override;

    // The call stack's text recorded at creation, or null when recording was off.
    const std::string* backtrace() const noexcept { return backtrace_.get(); }

    // The machine form of `Conv::sexp_of_exn(*this)`, computed on first use; any thread may
    // ask. A converter that asks for the text of the exception it is rendering gets the
    // generic form instead (the machine form of the one-element list of `generic_text()`), and
    // `generic_text()` asking in its turn gets the type's name.
    const char* what() const noexcept override;

    // The text that renders this exception when no converter is registered for its type: the
    // class's qualified name, followed, for a class with carried values, by those values in
    // parentheses, separated by ", " (see `generic_arg`).
    virtual std::string generic_text() const;

private:
    // Each text is published once, by whichever thread finishes it first, and freed with the
    // exception.
    mutable std::atomic<const std::string*> what_{nullptr};
    mutable std::atomic<const std::string*> generic_what_{nullptr};
    std::shared_ptr<const std::string> backtrace_;
};

// Drops `e`, for the destructor of an exception that holds it. The exceptions this drop
// releases in turn release what they hold only after it returns, so a chain of exceptions
// holding exceptions is released in a loop, however long.
void release_held(std::exception_ptr& e) noexcept;

// An exception held by another one, released by `release_held`.
class held_exception {
public:
    held_exception(std::exception_ptr e) noexcept : e_(std::move(e)) {}
    held_exception(const held_exception&) = default;
    held_exception(held_exception&&) noexcept = default;
    held_exception& operator=(const held_exception&) = default;
    held_exception& operator=(held_exception&&) noexcept = default;
    ~held_exception() { release_held(e_); }
    const std::exception_ptr& get() const noexcept { return e_; }

private:
    std::exception_ptr e_;
};

// The qualified name of the dynamic type of `e`, as the generic text starts.
std::string exn_type_name(const std::exception& e);
// The qualified name of `type`.
std::string exn_type_name(std::type_index type);
// One carried value in the generic text: an integer in decimal, a string quoted with
// escapes, a float with twelve significant digits ("%.12g", a point added to a bare integer).
std::string generic_arg(int64_t n);
std::string generic_arg(std::string_view s);
std::string generic_arg(double x);

// An exception carrying one message text.
class Text_exception : public Exception {
public:
    explicit Text_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    std::string generic_text() const override;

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
    std::string generic_text() const override;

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
// A non-blocking channel transfer would have blocked.
class Sys_blocked_io : public Exception {};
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

// The command-line parser was asked for help (the text is the usage message).
namespace Arg {
class Help : public Text_exception {
    using Text_exception::Text_exception;
};
// The command-line parser met a bad argument.
class Bad : public Text_exception {
    using Text_exception::Text_exception;
};
}  // namespace Arg
// A lazy value was forced while being computed.
namespace Lazy {
class Undefined : public Exception {};
}  // namespace Lazy
// A generated grammar parser failed.
namespace Parsing {
class Parse_error : public Exception {};
}  // namespace Parsing
// Take from an empty queue.
namespace Queue {
class Empty : public Exception {};
}  // namespace Queue
// Formatted input did not match.
namespace Scanf {
class Scan_failure : public Text_exception {
    using Text_exception::Text_exception;
};
}  // namespace Scanf
// Pop from an empty stack.
namespace Stack {
class Empty : public Exception {};
}  // namespace Stack
namespace Stream {
// A stream parser matched nothing at its start.
class Failure : public Exception {};
// A stream parser failed after its start.
class Error : public Text_exception {
    using Text_exception::Text_exception;
};
}  // namespace Stream
// The user interrupted the program.
namespace Sys {
class Break : public Exception {};
}  // namespace Sys
// A system call failed: the error number, the call's name and its argument.
namespace Unix {
class Unix_error : public Exception {
public:
    Unix_error(int error, std::string function, std::string argument)
        : error_(error), function_(std::move(function)), argument_(std::move(argument)) {}
    int error() const noexcept { return error_; }
    const std::string& function() const noexcept { return function_; }
    const std::string& argument() const noexcept { return argument_; }
    std::string generic_text() const override;

private:
    int error_;
    std::string function_;
    std::string argument_;
};
}  // namespace Unix

}  // namespace parenlib
