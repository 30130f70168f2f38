#include "game/tcp_channel.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/user_mistake.hpp"

namespace varadezoz_aro::Line_channel {

namespace Deferred = nimbic::Deferred;
namespace Reader = nimbic::Reader;
namespace Writer = nimbic::Writer;
namespace Monitor = nimbic::Monitor;
namespace Nimbic_stream = nimbic::Nimbic_stream;
using plinth::unit;
using why = std::optional<std::string>;

namespace {

std::string reader_gone() {
    return plinth::Plinth_unix::error_message(plinth::Plinth_unix::error::EPIPE_);
}

// The system's text of a failed system call, else the error's own text. A writer's error
// carries the call's failure only in its rendering.
std::string words_of(const std::exception_ptr& e) {
    if (std::optional<std::string> text = User_mistake::system_error(e)) {
        return *text;
    }
    parenlib::Sexp::t s = plinth::Exn::sexp_of_t(Monitor::extract_exn(e));
    if (s.is_list() && s.items().size() >= 2 && s.items()[0].is_atom() &&
        s.items()[0].text() == "Unix.Unix_error" && s.items()[1].is_atom()) {
        return s.items()[1].text();
    }
    return parenlib::Sexp::to_string_mach(s);
}

}  // namespace

Deferred::t<why> write_line(const Writer::t& w, const std::string& line) {
    // Listening on the writer's monitor keeps its errors in its own stream.
    Nimbic_stream::t<std::exception_ptr> errors = Monitor::errors(Writer::monitor(w));
    if (Writer::is_closed(w)) {
        return Deferred::return_(why{"the file is closed"});
    }
    if (Deferred::is_determined(Writer::consumer_left(w))) {
        return Deferred::return_(why{reader_gone()});
    }
    if (Monitor::has_seen_error(Writer::monitor(w))) {
        // A writer that has failed never flushes again.
        return Deferred::return_(why{"an earlier write failed"});
    }
    Writer::write(w, line);
    Writer::newline(w);
    // Each choice's handler is removed once one is chosen. `choose` takes the last determined
    // alternative: a writer whose reader left, or that failed, has failed.
    return Deferred::choose(std::vector<Deferred::choice<why>>{
        Deferred::make_choice(Writer::flushed(w), [](const unit&) { return why{}; }),
        Deferred::make_choice(Writer::consumer_left(w),
                              [](const unit&) { return why{reader_gone()}; }),
        Deferred::make_choice(errors, [](const Nimbic_stream::next<std::exception_ptr>& n) {
            return why{words_of(std::get<Nimbic_stream::Cons<std::exception_ptr>>(n.cell).value)};
        })});
}

Deferred::t<bool> send(const Writer::t& w, const std::shared_ptr<std::optional<log>>& to_log,
                       const std::string& line) {
    return Deferred::bind(write_line(w, line), [to_log, line](const why& failed) {
        if (failed.has_value() || !to_log->has_value()) {
            return Deferred::return_(!failed.has_value());
        }
        log l = **to_log;
        return Deferred::map(write_line(l.writer, line), [to_log, l](const why& log_failed) {
            if (log_failed.has_value() && to_log->has_value()) {
                to_log->reset();
                // Its bytes can never be written: a close or a shutdown that waited for them
                // would wait for good.
                Deferred::dont_wait_for(
                    Writer::close(l.writer, {.force_close = Deferred::unit_()}));
                l.failed(*log_failed);
            }
            return true;
        });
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

t of_connection(const Reader::t& r, const Writer::t& w, const std::optional<log>& to_log,
                int64_t max_length) {
    // A player that hangs up makes a failed write, not an error of the writer.
    Writer::set_raise_when_consumer_leaves(w, false);
    auto slot = std::make_shared<std::optional<log>>(to_log);
    return t{[w, slot](const std::string& line) { return send(w, slot, line); },
             [r, max_length] { return receive(r, max_length); }};
}

}  // namespace varadezoz_aro::Line_channel
