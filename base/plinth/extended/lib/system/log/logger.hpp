#pragma once

// A log file written by a thread of its own: callers turn a message into a line and offer it
// to a bounded queue without waiting (a full queue drops the line); the writer appends each
// line with one write, rolls the file when it reaches its size limit and keeps a bounded
// number of numbered archives (app.log.0 the newest).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/system/squeue.hpp"

namespace plinth_extended::Logger {

// Too large once size / 1024 (Kb) or size / 1024 / 1024 (Mb), truncating, reaches n.
struct Kb {
    int64_t n;
};
struct Mb {
    int64_t n;
};
struct Unlimited {};
using max_size = std::variant<Kb, Mb, Unlimited>;
// Archives 0 to n - 1 remain after a roll (at least archive 0).
struct Max {
    int64_t n;
};
using max_archives = std::variant<Max, Unlimited>;

using line_queue = plinth::Squeue::t<std::string>;
inline constexpr int64_t queue_capacity = 1'000'000;

struct options {
    max_size size = Mb{50};
    // Permission bits of a new log file.
    int64_t mode = 0644;
    max_archives archives = Max{4};
    // Called with the queue when a line is dropped because it is full.
    std::function<void(const line_queue&)> on_queue_full = nullptr;
};

namespace detail {

// What the writer thread shares with the callers.
struct file_state {
    std::string directory;
    std::string basename;
    options opts;
    line_queue queue;
    // Lines the queue took, and lines the writer is done with (written or lost): the writer
    // takes a line off the queue before it writes it, so an empty queue does not tell the exit
    // drain that the last line is in the file.
    std::atomic<int64_t> offered{0};
    std::atomic<int64_t> settled{0};
    // Whether the writer's last line failed; the exit drain gives up on it.
    std::atomic<bool> last_write_failed{false};
    // The writer thread lives only in the process that created the logger.
    plinth::Pid::t creator = 0;
    // Written by the writer thread alone.
    int fd = -1;
};

// Creates the queue, starts the writer and adds the exit drain; `capacity` is fixed but for
// tests.
std::shared_ptr<file_state> start(const std::string& path, options o,
                                  int64_t capacity = queue_capacity);
// Offers the line without waiting; a full queue drops it and calls `on_queue_full`.
void offer(file_state& s, std::string line);

}  // namespace detail

// A logger of messages of type `M`; copies refer to the same one.
template <typename M>
class t {
public:
    using filter_fn = std::function<bool(const M&)>;
    t(std::shared_ptr<detail::file_state> state, std::function<std::string(const M&)> to_line,
      filter_fn filter)
        : shared_(std::make_shared<shared>(std::move(state), std::move(to_line),
                                           std::make_shared<filter_fn>(std::move(filter)))) {}

    // The line (newline included) is made in the caller's thread; a message the filter
    // refuses is not logged. Never blocks.
    void log(const M& m) const {
        std::shared_ptr<const filter_fn> f = current_filter();
        if (*f && !(*f)(m)) {
            return;
        }
        detail::offer(*shared_->state, shared_->to_line(m));
    }
    void filter(filter_fn f) const {
        auto fresh = std::make_shared<filter_fn>(std::move(f));
        std::lock_guard lock(shared_->filter_mutex);
        shared_->filter = std::move(fresh);
    }
    void clear_filter() const { filter(nullptr); }
    const line_queue& queue() const { return shared_->state->queue; }

private:
    struct shared {
        shared(std::shared_ptr<detail::file_state> s, std::function<std::string(const M&)> l,
               std::shared_ptr<filter_fn> f)
            : state(std::move(s)), to_line(std::move(l)), filter(std::move(f)) {}
        std::shared_ptr<detail::file_state> state;
        std::function<std::string(const M&)> to_line;
        std::mutex filter_mutex;
        std::shared_ptr<const filter_fn> filter;
    };
    std::shared_ptr<const filter_fn> current_filter() const {
        std::lock_guard lock(shared_->filter_mutex);
        return shared_->filter;
    }
    std::shared_ptr<shared> shared_;
};

// Starts the writer thread; the file is opened (and created with `mode`) by the first line.
// At exit the drain waits until every line offered is written while the writer makes
// progress; once a write fails it gives up with a line on standard error naming the lines
// left.
template <typename M>
t<M> create(std::function<std::string(const M&)> message_to_string, const std::string& path,
            options o = {}, typename t<M>::filter_fn filter = nullptr) {
    return t<M>(detail::start(path, std::move(o)), std::move(message_to_string), std::move(filter));
}

template <typename M>
void maybe_log(const std::optional<t<M>>& logger, const M& m) {
    if (logger) {
        logger->log(m);
    }
}

// The ready-made message: a level and a text.
enum class level { Debug, Info, Warn, Error, Fatal };
using default_message = std::pair<level, std::string>;
// "debug", "info ", "warn ", "ERROR", "FATAL".
std::string level_label(level l);
// The current time as text.
std::string timestamp();
// "TIMESTAMP [LABEL]: text\n".
std::string default_message_to_string(const default_message& m);
// Drops `Debug`.
bool default_filter(const default_message& m);
t<default_message> create_default(const std::string& path, options o = {});

}  // namespace plinth_extended::Logger
