/*
 * Blocking logging formats the message, compares its level with one process-wide level and, when
 * it passes, calls the current output before returning. Level and output sit in a single state
 * object made on first use, which the setters and the write path share.
 */
#include "concurrency/extra/log/log_global.hpp"

#include <memory>

#include "base/plinth/lib/os/io/out_channel.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"

namespace nimbic::Log {

namespace {
struct blocking_state {
    Level::t level = Level::t::Info;
    // Shared so that a write holds the output it calls while that output replaces itself.
    std::shared_ptr<const Global::Blocking::Output::t> output =
        std::make_shared<const Global::Blocking::Output::t>(Global::Blocking::Output::screen());
};
// Allocated once and not deleted, so a call made during static destruction still finds the state.
blocking_state& blocking() {
    static blocking_state* s = new blocking_state();
    return *s;
}
}  // namespace

const Global::Blocking::Output::t& Global::Blocking::Output::screen() {
    // A message without a level compares unequal to `Error`, so raw messages go to standard
    // output.
    static const t out = [](const Message::t& m) {
        const plinth::Out_channel::t& c = m.level == Level::t::Error
                                              ? plinth::Out_channel::stderr_()
                                              : plinth::Out_channel::stdout_();
        plinth::Out_channel::output_string(c, Message::detail::to_write_only_text(m) + "\n");
        plinth::Out_channel::flush(c);
    };
    return out;
}

Global::Blocking::Output::t Global::Blocking::Output::create(t f) {
    return f;
}

void Global::Blocking::set_level(Level::t level) {
    blocking().level = level;
}

void Global::Blocking::set_output(Output::t output) {
    blocking().output = std::make_shared<const Output::t>(std::move(output));
}

void Global::Blocking::write(std::optional<Level::t> level, const Message::Tags& tags,
                             std::string text) {
    // Tested before the level filter, so even a message the filter would drop fails here once the
    // scheduler runs. The two setters make no such test.
    if (Nimbic_scheduler::is_running()) {
        throw parenlib::Failure("Log.Global.Blocking function called after scheduler started");
    }
    // The text arrives already formatted, so a dropped message has still paid for its rendering.
    Message::t m =
        Message::detail::create(level, tags, plinth::Plinth_lazy::lazy_from_val(std::move(text)));
    if (detail::passes(blocking().level, m)) {
        const std::shared_ptr<const Output::t> output = blocking().output;
        (*output)(m);
    }
}

}  // namespace nimbic::Log
