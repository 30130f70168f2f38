/*
 * Pins the field list of the server record and ties it to a live server. The first test compares
 * names, order and mutability without running anything; the second creates a server in a child
 * case, compares its printed keys with the field names and reads two values through field
 * descriptors.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/test/record_form_keys.hpp"

namespace nimbic {
namespace {

using Server_fields = Tcp::Server::Fields<Socket::Address::Inet::t, int64_t>;
using Server_names = std::vector<std::string>;

// Adding, removing or reordering a field breaks this list, and also shifts the numeric indexes
// used in the next test.
TEST(Tcp_server_fields, NineFieldsInOrderWithTheThreeSetters) {
    EXPECT_EQ(Server_fields::map_poly([](const auto& d) {
                  return std::string(parenlib::Slotgen::Field::name(d)) +
                         (d.is_mutable ? " (mutable)" : "");
              }),
              (Server_names{"socket", "listening_on", "buffer_age_limit", "on_handler_error",
                            "handle_client", "max_connections", "status (mutable)",
                            "num_connections (mutable)", "accept_is_pending (mutable)"}));
}

// The printed form follows the fields, and the fields reach a live server's values.
TEST(Tcp_server_fields, PrintedFormFollowsTheFields) {
    test::expect_child_cases(
        {{"a listening server", [] {
              Deferred::upon(
                  Tcp::Server::create(Tcp::on_any_port(),
                                      Tcp::Server::handler<Socket::Address::Inet::t>(
                                          [](const Socket::Address::Inet::t&, const Reader::t&,
                                             const Writer::t&) { return Deferred::unit_(); }),
                                      {.max_connections = 3}),
                  [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                      // Stands in for the printers of the two type parameters. Only keys are
                      // compared, so the values they print do not matter.
                      auto underscore = [](const auto&) { return parenlib::Sexp::atom("_"); };
                      test::check(test::record_form_keys(Tcp::Server::sexp_of_t(
                                      underscore, underscore, s)) == Server_fields::field_names(),
                                  "the printed keys are the fields");
                      // Indexes count from zero, so field 5 is the sixth name, max_connections,
                      // set to 3 above.
                      test::check(parenlib::Slotgen::Field::get(Server_fields::field<5>, *s) == 3,
                                  "max_connections through its field");
                      // Field 8 is accept_is_pending. With no client and room under the limit, the
                      // server has an accept waiting, so this reads true and the case passes.
                      test::end_child(parenlib::Slotgen::Field::get(Server_fields::field<8>, *s));
                  });
          }}});
}

}  // namespace
}  // namespace nimbic
