/*
 * Keeps the process-wide table from exception types to functions that render them as
 * S-expressions, and falls back to simpler forms for types without an entry. Registration replaces
 * the whole table under a lock, while a lookup copies the shared pointer and then works without
 * the lock. Rendering tries the table first, then the fallbacks, and the overload for held
 * exceptions rethrows to reach the object.
 */
#include "base/sexp/exn_converter.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "base/sexp/exception.hpp"
#include "base/sexp/of_sexp_error.hpp"
#include "base/sexp/printer.hpp"

namespace parenlib::Conv {

namespace {

// Copy on write: a lookup takes the current table and uses it without holding the lock.
using table = std::map<std::type_index, exn_converter>;

struct registry {
    std::mutex lock;
    // Starts as an empty table, not null, so lookups need no check.
    std::shared_ptr<const table> current = std::make_shared<const table>();
};

registry& the_registry() {
    // Created on first use, so converters can be registered from static initializers whatever
    // order those run in.
    static registry r;
    return r;
}

std::shared_ptr<const table> snapshot() {
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    return r.current;
}

}  // namespace

void Exn_converter::add_auto(std::type_index type, exn_converter f) {
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    // The copy is made while holding the lock; otherwise two registrations could start from the
    // same table and one would be lost. Registering a type again replaces its converter.
    auto next = std::make_shared<table>(*r.current);
    (*next)[type] = std::move(f);
    r.current = std::move(next);
}

std::optional<Sexp::t> sexp_of_exn_opt(const std::exception& e) {
    // Holding the snapshot keeps the iterator and the converter alive even if a registration swaps
    // the table meanwhile.
    auto t = snapshot();
    // The key is the exact dynamic type, so a class derived from Failure is not found under
    // Failure.
    auto it = t->find(std::type_index(typeid(e)));
    if (it == t->end()) {
        return std::nullopt;
    }
    // The lock is already released, so a converter may render another exception in turn.
    return it->second(e);
}

Sexp::t sexp_of_exn(const std::exception& e) {
    if (auto s = sexp_of_exn_opt(e)) {
        return *std::move(s);
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return Sexp::list({Sexp::atom("Out of memory")});
    }
    // Must come before the e.what() fallback: what() of these classes calls back into this
    // function and would never finish.
    if (dynamic_cast<const Exception*>(&e) != nullptr) {
        return Sexp::list({Sexp::atom(typeid(e).name())});
    }
    return Sexp::list({Sexp::atom(e.what())});
}

Sexp::t sexp_of_exn(const std::exception_ptr& e) {
    try {
        // An exception_ptr gives no direct access to its object, so it is thrown again and caught
        // by reference, which keeps the dynamic type. The pointer must not be null.
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return sexp_of_exn(x);
    } catch (...) {
        // Reached for thrown objects not derived from std::exception, such as an int.
        return Sexp::list({Sexp::atom("unknown")});
    }
}

std::string exn_to_string(const std::exception_ptr& e) {
    return Sexp::to_string_mach(sexp_of_exn(e));
}

void register_standard_exceptions() {
    using Sexp::atom;
    using Sexp::list;
    auto position = [](const char* name) {
        // Captures only the pointer, so name must outlive the table; the string literals passed
        // below do. Assert_failure("f.ml", 3, 4) gives (Assert_failure f.ml 3 4).
        return [name](const Position_exception& e) {
            return list({atom(name), atom(e.file()), atom(std::to_string(e.line())),
                         atom(std::to_string(e.column()))});
        };
    };
    auto text = [](const char* name) {
        return [name](const Text_exception& e) { return list({atom(name), atom(e.message())}); };
    };
    auto constant = [](const char* name) {
        return [name](const Exception&) { return atom(name); };
    };
    Exn_converter::add_auto<Assert_failure>(position("Assert_failure"));
    Exn_converter::add_auto<Division_by_zero>(constant("Division_by_zero"));
    Exn_converter::add_auto<Exit>(constant("Exit"));
    Exn_converter::add_auto<End_of_file>(constant("End_of_file"));
    Exn_converter::add_auto<Failure>(text("Failure"));
    Exn_converter::add_auto<Not_found>(constant("Not_found"));
    Exn_converter::add_auto<Invalid_argument>(text("Invalid_argument"));
    Exn_converter::add_auto<Match_failure>(position("Match_failure"));
    Exn_converter::add_auto<Sys_error>(text("Sys_error"));
    Exn_converter::add_auto<Of_sexp_error>([](const Of_sexp_error& e) {
        // The inner exception goes through the same lookup, so it appears as a nested form ahead
        // of the offending value.
        return list({atom("Parenlib.Conv.Of_sexp_error"), sexp_of_exn(e.inner()), e.sexp()});
    });
}

}  // namespace parenlib::Conv
