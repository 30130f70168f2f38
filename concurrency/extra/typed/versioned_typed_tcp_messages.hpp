#pragma once

// What typed versioned connections hand to their owners: read results (a received message with
// its sender, address and times), the control messages of servers and clients, the envelopes
// of their message streams, and the mode type of protocols without modes. The generic types
// take their name and message types' converters from those types (argument-dependent lookup).
//
// `Client_msg` and `Server_msg` each have a module `Control`, so the envelope constructor of
// that name is the struct `Control_`.

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/generic_forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace nimbic::Versioned_typed_tcp {

namespace Conv {
// An absolute time inside a record: its S-expression is the time's, its binary form a float.
struct time {
    static parenlib::Sexp::t sexp_of(plinth::Time::t t) { return plinth::Time::sexp_of_t(t); }
    static plinth::Time::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Time::t_of_sexp(s);
    }
};
// An S-expression carried unchanged.
struct sexp {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};
}  // namespace Conv

// The mode of protocols whose peers have no modes: one value, so modes always agree.
struct Dont_care_about_mode {
    enum class t { Dont_care_about_mode };
    friend constexpr auto describe(parenlib::tag<t>) {
        return parenlib::enumeration<t>("versioned_typed_tcp.Dont_care_about_mode.t",
                                        "Dont_care_about_mode");
    }
    static constexpr t current() { return t::Dont_care_about_mode; }
    static constexpr bool equal(t a, t b) { return a == b; }
    static parenlib::Sexp::t sexp_of_t(t m) { return parenlib::derived_sexp_of(m); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<t>(s); }
    using Bin_io = wirepack::Binable::S<t>;
};

namespace Read_result {
// One message received from a peer.
template <typename Name, typename Data>
struct t {
    Name from{};
    std::string ip;
    // The reader's last-read time when the message was decoded.
    plinth::Time::t time_received = 0;
    // The header's time stamp: the sender's clock at the send.
    plinth::Time::t time_sent = 0;
    Data data{};
    bool operator==(const t&) const = default;
};
template <typename Name, typename Data>
constexpr auto describe(parenlib::tag<t<Name, Data>>) {
    using parenlib::field;
    using R = t<Name, Data>;
    return parenlib::record<R>(
        "versioned_typed_tcp.Read_result.t", field("from", &R::from), field("ip", &R::ip),
        field("time_received", &R::time_received).template conv<Conv::time>(),
        field("time_sent", &R::time_sent).template conv<Conv::time>(), field("data", &R::data));
}
PARENLIB_GENERIC_SEXP_CONVERTERS((typename Name, typename Data), t<Name, Data>)
template <typename Name, typename Data>
using Bin_io = wirepack::Binable::S<t<Name, Data>>;
}  // namespace Read_result

// The control messages that servers and clients share: the same arguments, the same forms.
namespace Peer_control {
template <typename Name>
struct Connect {
    Name name{};
    bool operator==(const Connect&) const = default;
};
template <typename Name>
struct Disconnect {
    Name name{};
    // The S-expression of the exception that ended the connection.
    parenlib::Sexp::t why;
    bool operator==(const Disconnect&) const = default;
};
template <typename Name>
struct Parse_error {
    Name name{};
    std::string text;
    bool operator==(const Parse_error&) const = default;
};
struct Protocol_error {
    std::string text;
    bool operator==(const Protocol_error&) const = default;
};
// Their declarations, last in both variants.
template <typename Name>
constexpr auto cases() {
    using parenlib::case_;
    return std::tuple(
        case_<Connect<Name>>("Connect", &Connect<Name>::name),
        case_<Disconnect<Name>>("Disconnect", &Disconnect<Name>::name,
                                parenlib::arg<Conv::sexp>(&Disconnect<Name>::why)),
        case_<Parse_error<Name>>("Parse_error", &Parse_error<Name>::name, &Parse_error<Name>::text),
        case_<Protocol_error>("Protocol_error", &Protocol_error::text));
}
}  // namespace Peer_control

namespace Server_msg {
namespace Control {
// What a server tells its owner about its clients; `Name` names the clients.
struct Unauthorized {
    std::string ip;
    bool operator==(const Unauthorized&) const = default;
};
template <typename Name>
struct Duplicate {
    Name name{};
    bool operator==(const Duplicate&) const = default;
};
template <typename Name>
struct Wrong_mode {
    Name name{};
    bool operator==(const Wrong_mode&) const = default;
};
struct Too_many_clients {
    std::string text;
    bool operator==(const Too_many_clients&) const = default;
};
struct Almost_full {
    int64_t free_slots = 0;
    bool operator==(const Almost_full&) const = default;
};
using Peer_control::Connect;
using Peer_control::Disconnect;
using Peer_control::Parse_error;
using Peer_control::Protocol_error;
template <typename Name>
using t =
    std::variant<Unauthorized, Duplicate<Name>, Wrong_mode<Name>, Too_many_clients, Almost_full,
                 Connect<Name>, Disconnect<Name>, Parse_error<Name>, Protocol_error>;
template <typename Name>
constexpr auto describe(parenlib::tag<t<Name>>) {
    return std::apply(
        [](auto... shared) {
            using parenlib::case_;
            return parenlib::variant<t<Name>>(
                "versioned_typed_tcp.Server_msg.Control.t",
                case_<Unauthorized>("Unauthorized", &Unauthorized::ip),
                case_<Duplicate<Name>>("Duplicate", &Duplicate<Name>::name),
                case_<Wrong_mode<Name>>("Wrong_mode", &Wrong_mode<Name>::name),
                case_<Too_many_clients>("Too_many_clients", &Too_many_clients::text),
                case_<Almost_full>("Almost_full", &Almost_full::free_slots), shared...);
        },
        Peer_control::cases<Name>());
}
PARENLIB_GENERIC_SEXP_CONVERTERS((typename Name), t<Name>)
template <typename Name>
using Bin_io = wirepack::Binable::S<t<Name>>;
}  // namespace Control

// The elements of a server's message stream.
template <typename Name>
struct Control_ {
    Control::t<Name> control;
};
template <typename Name, typename D>
struct Data {
    Read_result::t<Name, D> data;
};
template <typename Name, typename D>
using t = std::variant<Control_<Name>, Data<Name, D>>;
}  // namespace Server_msg

namespace Client_msg {
namespace Control {
// What a client tells its owner about its connection; `Name` names the server.
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
using Peer_control::Connect;
using Peer_control::Disconnect;
using Peer_control::Parse_error;
using Peer_control::Protocol_error;
template <typename Name>
using t =
    std::variant<Connecting, Connect<Name>, Disconnect<Name>, Parse_error<Name>, Protocol_error>;
template <typename Name>
constexpr auto describe(parenlib::tag<t<Name>>) {
    return std::apply(
        [](auto... shared) {
            using parenlib::case_;
            return parenlib::variant<t<Name>>("versioned_typed_tcp.Client_msg.Control.t",
                                              case_<Connecting>("Connecting"), shared...);
        },
        Peer_control::cases<Name>());
}
PARENLIB_GENERIC_SEXP_CONVERTERS((typename Name), t<Name>)
template <typename Name>
using Bin_io = wirepack::Binable::S<t<Name>>;
}  // namespace Control

// The elements of a client's message stream.
template <typename Name>
struct Control_ {
    Control::t<Name> control;
    bool operator==(const Control_&) const = default;
};
template <typename Name, typename D>
struct Data {
    Read_result::t<Name, D> data;
    bool operator==(const Data&) const = default;
};
template <typename Name, typename D>
using t = std::variant<Control_<Name>, Data<Name, D>>;
template <typename Name, typename D>
constexpr auto describe(parenlib::tag<t<Name, D>>) {
    using parenlib::case_;
    return parenlib::variant<t<Name, D>>("versioned_typed_tcp.Client_msg.t",
                                         case_<Control_<Name>>("Control", &Control_<Name>::control),
                                         case_<Data<Name, D>>("Data", &Data<Name, D>::data));
}
PARENLIB_GENERIC_SEXP_CONVERTERS((typename Name, typename D), t<Name, D>)
template <typename Name, typename D>
using Bin_io = wirepack::Binable::S<t<Name, D>>;
}  // namespace Client_msg

}  // namespace nimbic::Versioned_typed_tcp

template <>
struct wirepack::detail::converter_form<nimbic::Versioned_typed_tcp::Conv::time, plinth::Time::t> {
    using type = wirepack::Bin<double>;
};
template <>
struct wirepack::detail::converter_form<nimbic::Versioned_typed_tcp::Conv::sexp,
                                        parenlib::Sexp::t> {
    using type = wirepack::Bin<parenlib::Sexp::t>;
};
