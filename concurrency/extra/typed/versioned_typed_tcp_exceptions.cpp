/*
 * Gives the connection exceptions their two printed forms and hands out the ids that tell their
 * owners apart. One form is an S-expression, built by the converters that `register_exceptions`
 * passes to `Exn_magic`. The other is the plain text of the `generic_text` overrides, put together
 * from a shared prefix and, where an exception carries values, an argument list. Neither form
 * shows the owner id, so equal failures of two instances print alike.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_exceptions.hpp"

#include <atomic>

#include "base/sexp/core/conv.hpp"

namespace nimbic::Versioned_typed_tcp::detail::Instance {

namespace {
// The display names of the exceptions, as a generic printer shows them.
std::string display_name(const char* name) {
    return std::string("Versioned_typed_tcp.Make(Z).") + name;
}
std::string with_args(std::string name, const std::string& args) {
    return name + "(" + args + ")";
}
}  // namespace

id new_id() {
    // The atomic post-increment gives concurrent callers distinct ids: the first gets 0, the next
    // 1.
    static std::atomic<id> next{0};
    return next++;
}

void register_exceptions() {
    using namespace parenlib;
    Exn_magic::register1<Write_wirepack_error::E>("versioned_typed_tcp.Make.Write_wirepack_error.E",
                                                  Write_wirepack_error::sexp_of_t);
    // The 0 only satisfies the constructor; `generic_text` does not read the owner.
    Exn_magic::register_(Eof(0), "versioned_typed_tcp.Make.Eof");
    auto string = [](const std::string& s) { return parenlib::Conv::sexp_of_string(s); };
    Exn_magic::register2<Client::Hello_name_is_not_expected_remote_name>(
        "versioned_typed_tcp.Make.Client.Hello_name_is_not_expected_remote_name", string, string);
    Exn_magic::register_(Client::Disconnected(0), "versioned_typed_tcp.Make.Client.Disconnected");
    Exn_magic::register1<Client::Write_error>(
        "versioned_typed_tcp.Make.Client.Write_error",
        [](const std::exception_ptr& e) { return parenlib::Conv::sexp_of_exn(e); });
}

namespace Write_wirepack_error {
parenlib::Sexp::t sexp_of_t(const t& w) {
    using parenlib::Sexp::atom;
    auto pair = [](const char* field, parenlib::Sexp::t v) {
        return parenlib::Sexp::list({atom(field), std::move(v)});
    };
    // `w.arg` goes in as it is, because `wrap_write_wirepack` has already converted the value it
    // failed to write.
    return parenlib::Sexp::list({pair("name", atom(w.name)), pair("arg", w.arg),
                                 pair("exn", parenlib::Conv::sexp_of_exn(w.exn)),
                                 pair("backtrace", atom(w.backtrace))});
}
std::string E::generic_text() const {
    // The payload shows as a bare underscore, giving
    // `Versioned_typed_tcp.Make(Z).Write_wirepack_error.E(_)`; the details appear only through
    // `sexp_of_t`.
    return with_args(display_name("Write_wirepack_error.E"), "_");
}
}  // namespace Write_wirepack_error

std::string Eof::generic_text() const {
    return display_name("Eof");
}

namespace Client {
std::string Hello_name_is_not_expected_remote_name::generic_text() const {
    // Arguments keep their constructor order, so the announced name prints before the expected
    // one.
    return with_args(display_name("Client.Hello_name_is_not_expected_remote_name"),
                     parenlib::generic_arg(std::get<0>(carried())) + ", " +
                         parenlib::generic_arg(std::get<1>(carried())));
}
std::string Disconnected::generic_text() const {
    return display_name("Client.Disconnected");
}
std::string Write_error::generic_text() const {
    return with_args(display_name("Client.Write_error"), "_");
}
}  // namespace Client

}  // namespace nimbic::Versioned_typed_tcp::detail::Instance
