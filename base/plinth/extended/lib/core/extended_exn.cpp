#include "base/plinth/extended/lib/core/extended_exn.hpp"

#include <new>
#include <optional>
#include <typeinfo>

#include "base/plinth/lib/core/exn.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth_extended::Extended_exn {

namespace {

// The message of an exception that is exactly `Failure` (not a class derived from it).
std::optional<std::string> failure_message(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const parenlib::Failure& x) {
        if (typeid(x) == typeid(parenlib::Failure)) {
            return x.message();
        }
    } catch (...) {
        // Any other exception has no message of its own here.
    }
    return std::nullopt;
}

// The text without any registered converter.
std::string generic_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const parenlib::Exception& x) {
        return x.generic_text();
    } catch (const std::exception& x) {
        return parenlib::exn_type_name(x) + "(" + parenlib::generic_arg(x.what()) + ")";
    } catch (...) {
        // Nothing is known of an exception outside the standard hierarchy.
        return "unknown";
    }
}

std::string standard_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        try {
            if (auto s = parenlib::Conv::sexp_of_exn_opt(x)) {
                return parenlib::Sexp::to_string_hum(*s, 2);
            }
        } catch (...) {
            // A converter that raises is passed over, as a failing printer is.
        }
    } catch (...) {
        // Outside the standard hierarchy no converter can be registered.
    }
    return generic_text(e);
}

}  // namespace

std::string to_string(const std::exception_ptr& e) {
    if (auto m = failure_message(e)) {
        return "Failure: " + *m;
    }
    return standard_text(e);
}

std::string to_string_hum(const std::exception_ptr& e) {
    if (auto m = failure_message(e)) {
        return *m;
    }
    return standard_text(e);
}

std::exception_ptr unwrap(std::exception_ptr e) {
    while (e != nullptr) {
        try {
            std::rethrow_exception(e);
        } catch (const plinth::Exn::Finally& f) {
            e = f.body();
        } catch (...) {
            // The first exception that is not a failed clean-up is the answer.
            break;
        }
    }
    return e;
}

namespace Exn_string {

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::string_of_sexp(s);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Conv::sexp_of_string(x);
}

t of_string(std::string_view s) {
    static const auto read = parenlib::Conv::of_string__of__of_sexp(&t_of_sexp);
    return read(s);
}

std::string to_string(const t& x) {
    return parenlib::Sexp::to_string_mach(sexp_of_t(x));
}

t of_exn(const std::exception_ptr& e) {
    return plinth::Exn::to_string(e);
}

}  // namespace Exn_string

}  // namespace plinth_extended::Extended_exn
