/*
 * Converts endpoints to and from text and S-expressions, and compares and hashes them. The reader
 * in the inner namespace takes only the two-element list; the outer one sends atoms through
 * `of_string` and hands everything else to the inner one. `to_string` and `of_string` must agree
 * on the brackets, or a host with colons would not survive a round trip.
 */
#include "base/plinth/lib/utility/host_and_port.hpp"

#include <exception>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Host_and_port {

namespace T {

int compare(const t& a, const t& b) {
    return Polymorphic_compare::compare(a, b);
}

int64_t hash(const t& x) {
    return Hash::hash_value(x);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::list(
        {parenlib::Conv::sexp_of_string(x.host), parenlib::Conv::sexp_of_int(x.port)});
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    auto [host, port] =
        parenlib::Conv::tuple_of_sexp<std::string, int64_t>("host_and_port.ml.T.t", s);
    return {std::move(host), port};
}

}  // namespace T

// A host holding a colon (an IPv6 literal) is written in brackets, "[::1]:443", so that the
// port is the text after the last colon.
std::string to_string(const t& x) {
    const std::string port = Int::to_string(x.port);
    if (x.host.find(':') != std::string::npos) {
        return "[" + x.host + "]:" + port;
    }
    return x.host + ":" + port;
}

t of_string(std::string_view s) {
    std::vector<std::string> pieces = String::split(s, ':');
    std::string host;
    std::string_view port_text;
    // With a single colon the host is taken as it stands, so "[a]:80" keeps its brackets in the
    // host.
    if (pieces.size() == 2) {
        host = std::move(pieces[0]);
        // This views `pieces[1]`, so `pieces` has to outlive the port parsing below.
        port_text = pieces[1];
    } else {
        const size_t colon = s.rfind(':');
        const std::string_view head = s.substr(0, colon == std::string_view::npos ? 0 : colon);
        // "[::1]:443" splits into four pieces; the last colon leaves the head "[::1]", hence host
        // "::1" and port "443". A bare "::1:443" is refused because its head has no brackets. The
        // size test comes first, since `front` and `back` need a non-empty view.
        if (pieces.size() < 2 || head.size() < 2 || head.front() != '[' || head.back() != ']') {
            Plinth_printf::failwithf("Host_and_port.of_string: %s", s);
        }
        host = std::string(head.substr(1, head.size() - 2));
        port_text = s.substr(colon + 1);
    }
    int64_t port = 0;
    try {
        port = Int::of_string(port_text);
    } catch (const std::exception&) {
        // Whatever the integer reader says, the message names the whole input.
        Plinth_printf::failwithf("Host_and_port.of_string: bad port: %s", s);
    }
    return {std::move(host), port};
}

void pp(parenlib::Pretty::t& engine, const t& x) {
    engine.text(to_string(x));
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom()) {
        try {
            return of_string(s.text());
        } catch (const parenlib::Failure& e) {
            // A text failure becomes a conversion error that carries the offending expression.
            parenlib::Conv::of_sexp_error(e.message(), s);
        }
    }
    return T::t_of_sexp(s);
}

}  // namespace plinth::Host_and_port
