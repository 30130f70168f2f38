/*
 * Turns RPC errors into S-expression text and back, throws them wrapped in `Rpc`, and maps a
 * caught exception to the error it stands for.
 */
#include "concurrency/extra/rpc/rpc_error.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::Rpc::Rpc_error {

std::string to_string(const t& e) {
    return parenlib::Conv::string_of__of__sexp_of(sexp_of_t)(e);
}
t of_string(const std::string& s) {
    return parenlib::Conv::of_string__of__of_sexp(
        [](const parenlib::Sexp::t& x) { return t_of_sexp(x); })(s);
}

void raise(const t& e) {
    throw Rpc(e);
}

t detail::of_exn(const std::exception_ptr& e) {
    // What the monitor added comes off first; otherwise an `Rpc` inside it would miss the typed
    // catch below and be reported as `Uncaught_exn`.
    std::exception_ptr raw = Monitor::extract_exn(e);
    try {
        std::rethrow_exception(raw);
    } catch (const Rpc& r) {
        return parenlib::Exn_magic::magic_field<1>(r);
    } catch (...) {
        return Uncaught_exn{parenlib::Conv::sexp_of_exn(raw)};
    }
}

void detail::register_exception() {
    parenlib::Exn_magic::register1<Rpc>("rpc.Rpc_error.Rpc", sexp_of_t);
}

}  // namespace nimbic::Rpc::Rpc_error
