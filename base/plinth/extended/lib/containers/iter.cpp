#include "base/plinth/extended/lib/containers/iter.hpp"

#include "base/plinth/extended/lib/containers/detail/held_stack.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Iter {

// How a pull works: from the iterator pulled, the loop goes down through the sources to one that
// produces its elements itself, keeping each iterator passed on a stack with where its element
// goes. The producer's element then goes up: each iterator on the stack makes its own element
// from its inbox into the inbox above, unless it needs a further element first (a filter that
// rejected one, a concatenation moving to its next iterator), in which case the loop goes down
// from it again. Each iterator is held from when the loop reaches it until its step is done: a
// caller's function may drop the last other reference to any of them (a source whose function
// pulls the concatenation holding it, which then moves past it).
void detail::pull(const pull_base& top, void* out) {
    using held = Chain_ref::ref<const pull_base>;
    plinth_extended::detail::held_stack<pull_base, void*> above;
    const pull_base* it = &top;
    for (;;) {
        for (pull_base::input in = it->next_input(); in.source != nullptr; in = it->next_input()) {
            above.push(it, out);
            it = in.source;
            out = in.inbox;
        }
        {
            held stepping = held::share(it);
            stepping->step(out);
        }
        for (;;) {
            if (above.empty()) {
                return;
            }
            const auto& w = above.top();
            if (!w.object->step(w.payload)) {
                pull_base::input again = w.object->next_input();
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
