#pragma once

// What the RPC layer does with call results: the guards that turn an exception raised while
// converting or computing into an error naming where it happened, the conversion to
// `Or_error`, and the byte buffers that carry values in queries and responses.

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/rpc/rpc_error.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::Rpc {

using Protocol::Bigstring;

struct located_error {
    std::string location;
    std::exception_ptr exn;
};
// ((location <location>) (exn <the exception's S-expression>))
parenlib::Sexp::t sexp_of_located_error(const located_error& e);

namespace Rpc_result {

using Protocol::Rpc_result::t;

namespace detail {
template <typename R>
R of_outcome(const std::string& location, const Monitor::detail::outcome<R>& o) {
    if (o.is_ok()) {
        return o.ok_value();
    }
    return plinth::Result::Error(Rpc_error::Uncaught_exn{
        sexp_of_located_error({location, Monitor::extract_exn(o.error_value())})});
}
}  // namespace detail

// f's own result; `Uncaught_exn` at `location` when f, or a job it started, raised.
template <typename F>
auto try_with(std::string location, F f) -> std::invoke_result_t<F&> {
    using R = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    return Deferred::map(Monitor::try_with(std::move(f)),
                         [location = std::move(location)](const Monitor::detail::outcome<R>& o) {
                             return detail::of_outcome(location, o);
                         });
}

// k of `try_with`'s result, in the job that learns it.
template <typename F, typename K>
void upon_try_with(std::string location, F f, K k) {
    using R = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    Deferred::upon(
        Monitor::try_with(std::move(f)),
        [location = std::move(location), k = std::move(k)](const Monitor::detail::outcome<R>& o) {
            k(detail::of_outcome(location, o));
        });
}

// f's own result; `Bin_io_exn` at `location` when f raised.
template <typename F>
auto try_with_bin_io(const std::string& location, F f) -> std::invoke_result_t<F&> {
    try {
        return f();
    } catch (...) {
        return plinth::Result::Error(
            Rpc_error::Bin_io_exn{sexp_of_located_error({location, std::current_exception()})});
    }
}

// The error "rpc" with the error's S-expression.
plinth::Or_error::error_case error(const Rpc_error::t& e);

template <typename A>
plinth::Or_error::t<A> or_error(const t<A>& r) {
    if (r.is_ok()) {
        return plinth::Result::Ok(r.ok_value());
    }
    return error(r.error_value());
}

}  // namespace Rpc_result

// Exactly the value's binary form.
template <typename T>
Bigstring to_bigstring(const wirepack::Type_class::t<T>& c, const T& v) {
    return wirepack::Utils::bin_dump(c.writer, v);
}

// The value at the start of the buffer (later bytes are ignored); `Bin_io_exn` at `location`
// when it cannot be read.
template <typename T>
Rpc_result::t<T> of_bigstring(const wirepack::Type_class::t<T>& c, const Bigstring& b,
                              const std::string& location) {
    return Rpc_result::try_with_bin_io(location, [&]() -> Rpc_result::t<T> {
        int64_t pos = 0;
        return plinth::Result::Ok(c.reader.read(b, pos));
    });
}

// The location texts of the guards.
namespace Location {
inline constexpr const char* server_computation = "server-side rpc computation";
inline constexpr const char* server_pipe_computation = "server-side pipe_rpc computation";
inline constexpr const char* server_query = "server-side rpc query un-bin-io'ing";
inline constexpr const char* server_stream_query =
    "server-side pipe_rpc stream_query un-bin-io'ing";
inline constexpr const char* server_streaming_query =
    "streaming_rpc server-side query un-bin-io'ing";
inline constexpr const char* client_response = "client-side rpc response un-bin-io'ing";
inline constexpr const char* client_initial_response =
    "client-side streaming_rpc initial_response un-bin-io'ing";
inline constexpr const char* client_streaming_response =
    "client-side streaming_rpc response un-bin-io'ing";
}  // namespace Location

// A deferred result: an error at once, a value once it is determined (at once when it is).
template <typename T, typename E>
Deferred::t<plinth::Result::t<T, E>> defer_result(const plinth::Result::t<Deferred::t<T>, E>& r) {
    if (r.is_error()) {
        return Deferred::return_(plinth::Result::t<T, E>(plinth::Result::Error(r.error_value())));
    }
    if (std::optional<T> now = Deferred::peek(r.ok_value())) {
        return Deferred::return_(plinth::Result::t<T, E>(plinth::Result::Ok(std::move(*now))));
    }
    return Deferred::map(r.ok_value(),
                         [](const T& v) { return plinth::Result::t<T, E>(plinth::Result::Ok(v)); });
}

}  // namespace nimbic::Rpc
