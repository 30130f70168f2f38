#include "base/plinth/extended/lib/containers/iter.hpp"

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Iter {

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
