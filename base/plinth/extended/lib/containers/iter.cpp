#include "base/plinth/extended/lib/containers/iter.hpp"

#include "base/plinth/extended/lib/containers/detail/short_stack.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Iter {

// How a pull works: from the iterator pulled, the loop goes down through the sources to one that
// produces its elements itself, keeping each iterator passed on a stack with where its element
// goes. The producer's element then goes up: each iterator on the stack makes its own element
// from its inbox into the inbox above, unless it needs a further element first (a filter that
// rejected one, a concatenation moving to its next iterator), in which case the loop goes down
// from it again.
void detail::pull(const pull_base& top, void* out) {
    struct waiting {
        const pull_base* it;
        void* out;
    };
    plinth_extended::detail::short_stack<waiting, 16> above;
    const pull_base* it = &top;
    for (;;) {
        for (pull_base::input in = it->next_input(); in.source != nullptr; in = it->next_input()) {
            above.push({it, out});
            it = in.source;
            out = in.inbox;
        }
        it->step(out);
        for (;;) {
            if (above.empty()) {
                return;
            }
            waiting& w = above.top();
            if (!w.it->step(w.out)) {
                pull_base::input again = w.it->next_input();
                it = again.source;
                out = again.inbox;
                break;
            }
            above.pop();
        }
    }
}

std::string progress_string(std::optional<double> progress) {
    if (!progress.has_value()) {
        return "";
    }
    return parenlib::format(" (%.0f%%)", *progress * 100.0);
}

progress_fn channel_progress(const plinth::In_channel::t& ic, channel_options o) {
    double total = 0.0;
    try {
        total =
            plinth::Float::of_int64(o.total.has_value() ? *o.total : plinth::Channel::length(ic));
    } catch (...) {
        // A channel without a length (a pipe, a closed channel) has no progress.
        return [] { return std::optional<double>(); };
    }
    return [ic, total]() -> std::optional<double> {
        try {
            return plinth::Float::of_int64(plinth::Channel::pos(ic)) / total;
        } catch (...) {
            // Progress is an estimate for display; an unreadable position is none.
            return std::nullopt;
        }
    };
}

}  // namespace plinth_extended::Iter
