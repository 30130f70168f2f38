/*
 * Gives exceptions their call stack, their what() text and a generic textual form. The constructor
 * records the stack only while the process-wide switch is on. Text for what() is made on first
 * request by asking the converter registry for an S-expression and printing it, then kept in the
 * object. The generic form needs no registry: it joins the demangled type name with the arguments.
 */
#include "base/sexp/exception.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/format.hpp"
#include "base/sexp/printer.hpp"

namespace parenlib {

namespace {
// Relaxed access is enough because the flag publishes no other data.
std::atomic<bool> recording{false};

// One line per frame, innermost first, as the C library names them.
std::shared_ptr<const std::string> capture_backtrace() {
    // Frames beyond the 64 innermost are left out.
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::string text;
    if (char** names = ::backtrace_symbols(frames, n)) {
        // Frame 0 is this function and frame 1 the constructor: start at the creator.
        for (int i = 2; i < n; ++i) {
            text += "Called from ";
            text += names[i];
            text += '\n';
        }
        // The names and the array are one allocation, so this single free releases both.
        std::free(names);
    }
    return std::make_shared<const std::string>(std::move(text));
}
}  // namespace

void set_record_backtraces(bool on) noexcept {
    recording.store(on, std::memory_order_relaxed);
}
bool record_backtraces() noexcept {
    return recording.load(std::memory_order_relaxed);
}

Exception::Exception() {
    if (record_backtraces()) {
        backtrace_ = capture_backtrace();
    }
}

const char* Exception::what() const noexcept {
    // Runs the rendering once even if several threads ask together, and the returned pointer stays
    // valid for the life of the object.
    std::call_once(what_once_, [this] {
        try {
            what_ = Sexp::to_string_mach(Conv::sexp_of_exn(*this));
        } catch (...) {
            // what() may not throw: a failing renderer leaves the generic name.
            what_ = typeid(*this).name();
        }
    });
    return what_.c_str();
}

std::string exn_type_name(const std::exception& e) {
    return exn_type_name(std::type_index(typeid(e)));
}

std::string exn_type_name(std::type_index type) {
    const char* mangled = type.name();
    int status = 0;
    // The demangler allocates with malloc, so free has to be the deleter. On failure the mangled
    // name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string generic_arg(int64_t n) {
    return format("%d", n);
}

std::string generic_arg(std::string_view s) {
    std::string out;
    Sexp::append_escaped(out, s);
    return out;
}

std::string generic_arg(double x) {
    std::string text = format("%.12g", x);
    // A result of only digits and signs would read as an integer, so 3.0 becomes "3." while 0.5,
    // 1e+20 and inf stay as they are.
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text.push_back('.');
    }
    return text;
}

std::string Exception::generic_text() const {
    return exn_type_name(*this);
}

std::string Text_exception::generic_text() const {
    return exn_type_name(*this) + "(" + generic_arg(message_) + ")";
}

std::string Position_exception::generic_text() const {
    return exn_type_name(*this) + "(" + generic_arg(file_) + ", " + generic_arg(line_) + ", " +
           generic_arg(column_) + ")";
}

std::string Unix::Unix_error::generic_text() const {
    // The cast picks the integer overload; a plain int converts equally well to int64_t and
    // double, so the call would be ambiguous.
    return exn_type_name(*this) + "(" + generic_arg(int64_t{error_}) + ", " +
           generic_arg(function_) + ", " + generic_arg(argument_) + ")";
}

}  // namespace parenlib
