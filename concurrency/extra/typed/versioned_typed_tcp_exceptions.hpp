#pragma once

// The failures of typed versioned connections. Every connection module (an instance of `Make`)
// has its own: each exception carries the identity of the instance that made it, and each
// instance registers the five printed forms when it is built. Owners never catch them; they
// see them raised out of a send, as a client's last connection error, or printed inside a
// `Disconnect` control message, so the exceptions stay in `detail`.

#include <cstdint>
#include <exception>
#include <string>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Versioned_typed_tcp::detail::Instance {

// Tells the instances of `Make` apart.
using id = int64_t;
id new_id();
// Registers the printed forms of the five exceptions, once per instance.
void register_exceptions();

// An exception of one instance.
template <typename Self, typename... Args>
class exn : public parenlib::Exn_magic::exn<Self, Args...> {
public:
    explicit exn(id owner, Args... args)
        : parenlib::Exn_magic::exn<Self, Args...>(std::move(args)...), owner_(owner) {}
    id owner() const { return owner_; }

private:
    id owner_;
};

namespace Write_wirepack_error {
// A framed write of a hello ("negotiate") or a message header ("send") that failed.
struct t {
    std::string name;
    // The S-expression of the value being written.
    parenlib::Sexp::t arg;
    std::exception_ptr exn;
    std::string backtrace;
};
parenlib::Sexp::t sexp_of_t(const t& w);
class E : public exn<E, t> {
public:
    using exn::exn;
    const t& error() const { return std::get<0>(this->carried()); }
    std::string generic_text() const override;
};
}  // namespace Write_wirepack_error

// The peer's stream ended.
class Eof : public exn<Eof> {
public:
    using exn::exn;
    std::string generic_text() const override;
};

namespace Client {
// The server's hello announced (first) another name than the one expected (second).
class Hello_name_is_not_expected_remote_name
    : public exn<Hello_name_is_not_expected_remote_name, std::string, std::string> {
public:
    using exn::exn;
    std::string generic_text() const override;
};
// The owner closed a connection attempt.
class Disconnected : public exn<Disconnected> {
public:
    using exn::exn;
    std::string generic_text() const override;
};
// The client's writer failed.
class Write_error : public exn<Write_error, std::exception_ptr> {
public:
    using exn::exn;
    std::string generic_text() const override;
};
}  // namespace Client

}  // namespace nimbic::Versioned_typed_tcp::detail::Instance
