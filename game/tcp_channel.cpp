#include "game/tcp_channel.hpp"

#include <string>
#include <vector>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace varadezoz_aro::Line_channel {

namespace Deferred = nimbic::Deferred;
namespace Reader = nimbic::Reader;
namespace Writer = nimbic::Writer;
using plinth::unit;

Deferred::t<bool> write_line(const Writer::t& w, const std::string& line) {
    if (Writer::is_closed(w)) {
        return Deferred::return_(false);
    }
    Writer::write(w, line);
    Writer::newline(w);
    // `choose` takes the last determined alternative: a writer whose reader left, or that
    // failed, has failed.
    return Deferred::choose(std::vector<Deferred::choice<bool>>{
        Deferred::make_choice(Writer::flushed(w), [](const unit&) { return true; }),
        Deferred::make_choice(Writer::consumer_left(w), [](const unit&) { return false; }),
        Deferred::make_choice(nimbic::Monitor::error(Writer::monitor(w)),
                              [](const std::exception_ptr&) { return false; })});
}

Deferred::t<bool> send(const Writer::t& w, const std::optional<Writer::t>& log,
                       const std::string& line) {
    return Deferred::bind(write_line(w, line), [log, line](bool sent) {
        if (!sent || !log.has_value()) {
            return Deferred::return_(sent);
        }
        return Deferred::map(write_line(*log, line), [](bool) { return true; });
    });
}

Deferred::t<received> receive(const Reader::t& r, int64_t max_length) {
    return Deferred::map(Reader::read_bounded_line(r, max_length),
                         [](const Reader::Bounded_line::t& b) -> received {
                             if (const auto* ok = std::get_if<Reader::Bounded_line::Ok>(&b)) {
                                 return Line{ok->line};
                             }
                             if (std::holds_alternative<Reader::Bounded_line::Too_long>(b)) {
                                 return Too_long{};
                             }
                             return Eof{};
                         });
}

t of_connection(const Reader::t& r, const Writer::t& w, const std::optional<Writer::t>& log,
                int64_t max_length) {
    // A player that hangs up makes a failed write, not an error of the writer.
    Writer::set_raise_when_consumer_leaves(w, false);
    return t{[w, log](const std::string& line) { return send(w, log, line); },
             [r, max_length] { return receive(r, max_length); }};
}

}  // namespace varadezoz_aro::Line_channel
