#include "game/client_play.hpp"

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "concurrency/extra/tcp.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/client.hpp"
#include "game/tcp_channel.hpp"

namespace varadezoz_aro::Client {

namespace Deferred = nimbic::Deferred;

Deferred::t<plinth::unit> play(const std::string& team, int64_t port, int64_t num_chomplets,
                               double move_time) {
    plinth::Plinth_random::self_init();
    nimbic::Writer::t log = nimbic::Writer::stdout_();
    return Deferred::bind(nimbic::Tcp::connect(nimbic::Tcp::to_host_and_port("127.0.0.1", port)),
                          [=](const std::pair<nimbic::Reader::t, nimbic::Writer::t>& rw) {
                              Line_channel::t ch = Line_channel::of_connection(rw.first, rw.second,
                                                                               log, std::nullopt);
                              return Deferred::ignore(play_on(ch, team, num_chomplets, move_time));
                          });
}

}  // namespace varadezoz_aro::Client
