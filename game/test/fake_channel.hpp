#pragma once

// A line channel that a test drives: it keeps every line sent to it and hands out the lines
// the test feeds, in order, to the reads waiting for them.

#include <deque>
#include <string>
#include <vector>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "game/line_channel.hpp"

namespace varadezoz_aro::test {

struct Fake_channel {
    std::vector<std::string> sent;
    bool writes_fail = false;
    int64_t reads = 0;
    std::deque<Line_channel::received> queued;
    std::deque<nimbic::Ivar::t<Line_channel::received>> waiting;

    void feed(const Line_channel::received& r) {
        if (waiting.empty()) {
            queued.push_back(r);
            return;
        }
        nimbic::Ivar::fill(waiting.front(), r);
        waiting.pop_front();
    }
    void feed_line(const std::string& text) { feed(Line_channel::Line{text}); }

    // Lines sent before the first failing write are kept; later ones are not.
    Line_channel::t channel() {
        return {[this](const std::string& line) {
                    if (!writes_fail) {
                        sent.push_back(line);
                    }
                    return nimbic::Deferred::return_(!writes_fail);
                },
                [this] {
                    ++reads;
                    if (!queued.empty()) {
                        Line_channel::received r = queued.front();
                        queued.pop_front();
                        return nimbic::Deferred::return_(r);
                    }
                    waiting.push_back(nimbic::Ivar::create<Line_channel::received>());
                    return nimbic::Ivar::read(waiting.back());
                }};
    }
};

}  // namespace varadezoz_aro::test
