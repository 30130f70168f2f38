#include "base/sexp/core/exception.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include <cxxabi.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/stack_capture.hpp"

namespace parenlib {

namespace {
std::atomic<bool> recording{false};
// The capture of the exception created last on this thread; null when it recorded none.
thread_local std::shared_ptr<const std::string> latest;

// The creator's stack: this function and the constructor are left out.
[[gnu::noinline]] std::shared_ptr<const std::string> capture_backtrace() {
    std::string text;
    Stack_capture::append(text, 2);
    return std::make_shared<const std::string>(std::move(text));
}
}  // namespace

void set_record_backtraces(bool on) noexcept {
    recording.store(on, std::memory_order_relaxed);
}
bool record_backtraces() noexcept {
    return recording.load(std::memory_order_relaxed);
}

std::string latest_backtrace() {
    return latest ? *latest : std::string();
}

Exception::Exception() {
    if (record_backtraces()) {
        backtrace_ = capture_backtrace();
        latest = backtrace_;
    } else if (latest) {
        latest.reset();
    }
}

namespace {

// The exceptions whose text this thread is computing, innermost first.
struct rendering {
    const Exception* exn;
    bool generic;  // the generic form is being computed
    rendering* outer;
};
thread_local rendering* renderings = nullptr;

// Publishes `make()` in `slot` unless another thread got there first; the text in the slot.
// what() may not throw: when `make` fails, the text is the type's name.
template <typename Make>
const char* publish(const Exception& e, std::atomic<const std::string*>& slot, Make&& make) {
    try {
        auto text = std::make_unique<const std::string>(make());
        const std::string* current = nullptr;
        if (slot.compare_exchange_strong(current, text.get(), std::memory_order_acq_rel)) {
            current = text.release();
        }
        return current->c_str();
    } catch (...) {
        // Reported through the fallback text.
        return typeid(e).name();
    }
}

void release(std::atomic<const std::string*>& slot) noexcept {
    delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace

Exception& Exception::operator=(const Exception& other) noexcept {
    backtrace_ = other.backtrace_;
    release(what_);
    release(generic_what_);
    return *this;
}

Exception::~Exception() {
    release(what_);
    release(generic_what_);
}

const char* Exception::what() const noexcept {
    if (const std::string* done = what_.load(std::memory_order_acquire)) {
        return done->c_str();
    }
    rendering* active = renderings;
    while (active != nullptr && active->exn != this) {
        active = active->outer;
    }
    if (active == nullptr) {
        rendering self{this, false, renderings};
        renderings = &self;
        const char* text = publish(
            *this, what_, [this] { return Sexp::to_string_mach(Conv::sexp_of_exn(*this)); });
        renderings = self.outer;
        return text;
    }
    // Asked again while rendering: the converter's own call must not wait for itself.
    if (active->generic) {
        return typeid(*this).name();
    }
    active->generic = true;
    const char* text = publish(*this, generic_what_, [this] {
        return Sexp::to_string_mach(Sexp::list({Sexp::atom(generic_text())}));
    });
    active->generic = false;
    return text;
}

std::string exn_type_name(const std::exception& e) {
    return exn_type_name(std::type_index(typeid(e)));
}

std::string exn_type_name(std::type_index type) {
    const char* mangled = type.name();
    int status = 0;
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
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text.push_back('.');
    }
    return text;
}

std::string Exception::generic_text() const {
    return exn_type_name(*this);
}

namespace {
// The drops waiting for this thread's outermost `release_held`, or null when none runs.
thread_local std::vector<std::exception_ptr>* waiting_drops = nullptr;
}  // namespace

void release_held(std::exception_ptr& e) noexcept {
    if (e == nullptr) {
        return;
    }
    if (waiting_drops != nullptr) {
        try {
            waiting_drops->push_back(std::move(e));
            return;
        } catch (...) {
            // Out of memory: dropped here, one level deeper.
        }
        e = nullptr;
        return;
    }
    std::vector<std::exception_ptr> waiting;
    waiting_drops = &waiting;
    e = nullptr;
    while (!waiting.empty()) {
        std::exception_ptr next = std::move(waiting.back());
        waiting.pop_back();
        next = nullptr;
    }
    waiting_drops = nullptr;
}

std::string Text_exception::generic_text() const {
    return exn_type_name(*this) + "(" + generic_arg(message_) + ")";
}

std::string Position_exception::generic_text() const {
    return exn_type_name(*this) + "(" + generic_arg(file_) + ", " + generic_arg(line_) + ", " +
           generic_arg(column_) + ")";
}

std::string Unix::Unix_error::generic_text() const {
    return exn_type_name(*this) + "(" + generic_arg(int64_t{error_}) + ", " +
           generic_arg(function_) + ", " + generic_arg(argument_) + ")";
}

}  // namespace parenlib
