// The members each unit of the extra layer keeps to itself stay out of a caller's reach. A probe
// names a member through a view of the unit and a fallback of the same name: if the unit offers
// the member, the lookup is ambiguous and this file does not compile. Members of a connection
// module instance are probed with requires-expressions, which are false for what it keeps
// private.

#include <string>

#include "concurrency/extra/files/tcp_file_server.hpp"
#include "concurrency/extra/log/log.hpp"
#include "concurrency/extra/log/log_level_bin.hpp"
#include "concurrency/extra/log/log_rotating_file.hpp"
#include "concurrency/extra/rpc/rpc_connection.hpp"
#include "concurrency/extra/rpc/rpc_error.hpp"
#include "concurrency/extra/rpc/rpc_handshake_error.hpp"
#include "concurrency/extra/rpc/rpc_streaming.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/typed/typed_tcp.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp.hpp"

namespace {
namespace Unit_probe {
namespace Fallback {
// Each fallback is a false constant, whatever kind of thing the probed name would be in a unit: a
// type, a function or a namespace clashes with it just as a variable does. A name has to be listed
// here before it can be probed, since otherwise the lookup finds nothing and does not compile.
inline constexpr bool create_socket = false;
inline constexpr bool close_sock_on_error = false;
// The unit does have this function, in `Tcp::detail`, where the tests of the layer reach it. The
// probe only demands that `Tcp` itself does not offer it.
inline constexpr bool reader_writer_of_sock = false;
inline constexpr bool collect_errors = false;
inline constexpr bool close_connection = false;
inline constexpr bool maybe_accept = false;
inline constexpr bool fd = false;
inline constexpr bool handle_client = false;
inline constexpr bool Pipe_rpc_failed = false;
inline constexpr bool read_message = false;
inline constexpr bool heartbeat = false;
inline constexpr bool loop = false;
inline constexpr bool handle_msg = false;
inline constexpr bool handle_query = false;
inline constexpr bool handle_response = false;
inline constexpr bool writer = false;
inline constexpr bool Hello = false;
inline constexpr bool Message_header = false;
// Not related to the alias `Instance` further down: a qualified lookup in a view does not go out
// to the namespace around it.
inline constexpr bool Instance = false;
inline constexpr bool Connection_types = false;
inline constexpr bool Connection_layer = false;
inline constexpr bool try_with_timeout = false;
inline constexpr bool ignore_errors = false;
inline constexpr bool cycle_start = false;
inline constexpr bool data_until = false;
inline constexpr bool exn = false;
inline constexpr bool id = false;
inline constexpr bool push_update = false;
inline constexpr bool flush = false;
inline constexpr bool add_log = false;
inline constexpr bool create_log_processor = false;
inline constexpr bool output_message_queue = false;
inline constexpr bool live_logs = false;
inline constexpr bool pending_flushes = false;
inline constexpr bool passes = false;
inline constexpr bool Rotating_file = false;
inline constexpr bool should_rotate = false;
inline constexpr bool equal_or_more_verbose_than = false;
inline constexpr bool Bin_io = false;
inline constexpr bool create = false;
inline constexpr bool of_lazy = false;
inline constexpr bool to_lazy = false;
inline constexpr bool to_write_only_text = false;
inline constexpr bool write_write_only_text = false;
inline constexpr bool write_sexp = false;
inline constexpr bool write_wirepack = false;
inline constexpr bool combine = false;
inline constexpr bool apply = false;
inline constexpr bool sexp_of_t = false;
inline constexpr bool basic_write = false;
inline constexpr bool handle_open_file = false;
inline constexpr bool dispatch = false;
inline constexpr bool read = false;
inline constexpr bool tail = false;
inline constexpr bool with_aborted = false;
inline constexpr bool send_msg_to_client = false;
inline constexpr bool Streaming_rpc = false;
inline constexpr bool register_exception = false;
inline constexpr bool register_exceptions = false;
inline constexpr bool Simple_transport = false;
inline constexpr bool Simple_description = false;
inline constexpr bool Exceptions = false;
inline constexpr bool of_exn = false;
inline constexpr bool Timing = false;
}  // namespace Fallback
// A view must declare nothing of its own. Qualified lookup follows the using-directives only when
// the namespace itself has no such name, and here it has to follow both, to the unit and to the
// fallbacks.
#define EXTRA_UNIT_VIEW(VIEW, UNIT)                                                                \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }
// From here on a name such as `Tcp` means the view in `Unit_probe`, which hides the unit's own
// name. A nested namespace needs a view of its own, because looking into `Tcp` does not look into
// `Tcp::Server`; that is why `fd` and `maybe_accept` are probed in both.
EXTRA_UNIT_VIEW(Tcp, ::nimbic::Tcp)
EXTRA_UNIT_VIEW(Tcp_server, ::nimbic::Tcp::Server)
EXTRA_UNIT_VIEW(Rpc, ::nimbic::Rpc)
EXTRA_UNIT_VIEW(Implementations, ::nimbic::Rpc::Implementations)
EXTRA_UNIT_VIEW(Pipe_rpc, ::nimbic::Rpc::Pipe_rpc)
EXTRA_UNIT_VIEW(Connection, ::nimbic::Rpc::Connection)
EXTRA_UNIT_VIEW(Versioned_typed_tcp, ::nimbic::Versioned_typed_tcp)
EXTRA_UNIT_VIEW(Typed_tcp, ::nimbic::Typed_tcp)
EXTRA_UNIT_VIEW(Typed_tcp_exceptions, ::nimbic::Typed_tcp::detail::Exceptions)
EXTRA_UNIT_VIEW(Rpc_error, ::nimbic::Rpc::Rpc_error)
EXTRA_UNIT_VIEW(Handshake_error, ::nimbic::Rpc::Handshake_error)
EXTRA_UNIT_VIEW(Log, ::nimbic::Log)
EXTRA_UNIT_VIEW(Level, ::nimbic::Log::Level)
EXTRA_UNIT_VIEW(Message, ::nimbic::Log::Message)
EXTRA_UNIT_VIEW(Output, ::nimbic::Log::Output)
EXTRA_UNIT_VIEW(Rotation, ::nimbic::Log::Rotation)
EXTRA_UNIT_VIEW(File_server, ::nimbic::Tcp_file::Server)
#undef EXTRA_UNIT_VIEW

static_assert(!Tcp::create_socket && !Tcp::close_sock_on_error && !Tcp::reader_writer_of_sock &&
              !Tcp::collect_errors && !Tcp::close_connection && !Tcp::maybe_accept && !Tcp::fd &&
              !Tcp_server::fd && !Tcp_server::maybe_accept && !Tcp_server::handle_client);
// The conditions cannot turn out false, since the fallbacks are all false. A name that leaks out
// shows as an ambiguous lookup at its own term, not as a failed assertion.
static_assert(!Pipe_rpc::Pipe_rpc_failed && !Connection::read_message && !Connection::heartbeat &&
              !Connection::loop && !Connection::handle_msg && !Connection::handle_query &&
              !Connection::handle_response && !Connection::writer);
static_assert(!Versioned_typed_tcp::Hello && !Versioned_typed_tcp::Message_header &&
              !Versioned_typed_tcp::Instance && !Versioned_typed_tcp::Connection_types &&
              !Versioned_typed_tcp::Connection_layer && !Versioned_typed_tcp::try_with_timeout &&
              !Versioned_typed_tcp::ignore_errors && !Versioned_typed_tcp::cycle_start &&
              !Versioned_typed_tcp::data_until && !Versioned_typed_tcp::Timing);
// The second and third probes look inside `detail::Exceptions` itself, so `exn` and `id` may not
// be direct members even there.
static_assert(!Typed_tcp::Exceptions && !Typed_tcp_exceptions::exn && !Typed_tcp_exceptions::id);
static_assert(!Rpc::Streaming_rpc && !Implementations::register_exception &&
              !Typed_tcp::register_exceptions && !Typed_tcp_exceptions::register_exceptions &&
              !Typed_tcp::Simple_transport && !Typed_tcp::Simple_description);
// One fallback serves all the views that probe its name: `register_exception` is asked of
// `Implementations` above and of two more units here. `register_exceptions` is a separate name
// with its own fallback.
static_assert(!Rpc_error::of_exn && !Rpc_error::register_exception &&
              !Handshake_error::register_exception && !File_server::register_exceptions);
static_assert(!Log::push_update && !Log::flush && !Log::add_log && !Log::create_log_processor &&
              !Log::output_message_queue && !Log::live_logs && !Log::pending_flushes &&
              !Log::passes && !Log::Rotating_file && !Rotation::should_rotate);
// Common names are probed only in the units that must not offer them. `create` is asked of
// `Message` alone, so nothing here stops `Log` or `Output` from having one.
static_assert(!Level::equal_or_more_verbose_than && !Level::Bin_io && !Message::create &&
              !Message::of_lazy && !Message::to_lazy && !Message::to_write_only_text &&
              !Message::write_write_only_text && !Message::write_sexp && !Message::write_wirepack &&
              !Output::combine && !Output::apply && !Output::sexp_of_t && !Output::basic_write);
static_assert(!File_server::handle_open_file && !File_server::dispatch && !File_server::read &&
              !File_server::tail && !File_server::with_aborted && !File_server::send_msg_to_client);

// A connection module offers its seven members; its hello, header, exceptions, connection
// table, connection layer, timing and the handles' internals stay inside.
struct Name {
    using t = std::string;
    // `t` is already a string, so both conversions hand back what they get.
    static t of_string(const std::string& s) { return s; }
    static std::string to_string(const t& s) { return s; }
};
struct Description {
    // `Send` and `Recv` are data members and not types, which is why the probe below reaches them
    // through an object, as `m.Send`.
    nimbic::Versioned_typed_tcp::Datumable::t<std::string> Send;
    nimbic::Versioned_typed_tcp::Datumable::t<std::string> Recv;
    using Remote_name = Name;
    using Local_name = Name;
    using Mode = nimbic::Versioned_typed_tcp::Dont_care_about_mode;
};
using Instance = nimbic::Versioned_typed_tcp::Make<Description>;
// `M` has to be a template parameter: only then does a name that cannot be used make the
// requires-expression false. Written directly against `Instance`, it would be a compile error.
template <typename M>
constexpr bool offers_members = requires(const M& m) {
    // Nothing in a requires-expression is evaluated, so no `M` is ever built; `m` only gives the
    // member accesses an object to name.
    m.Send;
    m.Recv;
    typename M::Remote_name;
    typename M::Local_name;
    typename M::Mode;
    typename M::Server;
    typename M::Client;
};
// Each name has a requires-expression of its own, joined by `||`, so that a single reachable one
// makes the whole true. Put together in one, they would give true only if all of them were
// reachable. A name that does not exist also counts as false, so when an internal is renamed its
// probe must be renamed with it.
template <typename M>
constexpr bool offers_internals = requires {
    typename M::Hello;
}
|| requires {
    typename M::Message_header;
}
|| requires {
    typename M::Connections;
}
|| requires {
    typename M::Layer;
}
|| requires(const M& m) {
    // Access is checked as part of the requirement, so a private `id` counts as not offered.
    m.id();
}
|| requires {
    typename M::Eof;
}
|| requires {
    typename M::Connection;
}
|| requires {
    typename M::read_result;
}
|| requires(const M& m) {
    m.description();
}
|| requires(const M& m) {
    m.timing;
}
|| requires(const typename M::Server::t& s) {
    // The parameter's type belongs to the test: if `M::Server::t` could not be named, the
    // expression would be false whatever the handle holds. The probes of the server's and the
    // client's handles therefore depend on `t` staying public.
    s->connections;
}
|| requires(const typename M::Server::t& s) {
    s->layer;
}
|| requires(const typename M::Server::t& s) {
    s->timing;
}
|| requires(const typename M::Server::t& s, const typename M::send_datum& d) {
    // Probed as a call, so it is true only if the function can be reached and also takes a handle
    // and a `send_datum`.
    M::Server::send_to_all_(s, d);
}
|| requires(const typename M::Client::t& c) {
    c->layer;
}
|| requires(const typename M::Client::t& c) {
    c->timing;
}
|| requires(const typename M::Client::t& c) {
    c->con;
}
|| requires {
    typename M::Client::Connected;
};
// The first half gives the second its meaning: a type that has nothing to do with connections
// would also offer no internals, but it would fail `offers_members`.
static_assert(offers_members<Instance> && !offers_internals<Instance>);

// A message server offers its ids and results; its id helper and its transport stay inside.
using Message_server = nimbic::Typed_tcp::Simple<std::string, std::string>;
// Both names sit in one requires-expression, because here all of them must be offered.
template <typename M>
constexpr bool offers_ids = requires {
    typename M::Client_id;
    typename M::Server_read_result;
};
// Joined by `||` for the same reason as above: either name alone is enough to make it true.
template <typename M>
constexpr bool offers_server_internals = requires {
    typename M::client_id_key;
}
|| requires {
    typename M::Transport;
};
// As with `Instance`, offering the ids shows that the probe looks at a real message server, so the
// false second half means hidden names and not a wrong type.
static_assert(offers_ids<Message_server> && !offers_server_internals<Message_server>);
}  // namespace Unit_probe
}  // namespace
