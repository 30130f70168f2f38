#include "base/plinth/extended/lib/system/log/logger.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/extended/lib/system/process/close_quietly.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Logger {
namespace {

namespace Unix = plinth::Plinth_unix;
using detail::file_state;

constexpr double writer_back_off = 0.1;

std::string live_path(const file_state& s) {
    return plinth::Plinth_filename::concat(s.directory, s.basename);
}

// A file whose status cannot be read counts as too large, so a file removed or moved away is
// opened again under its name.
bool too_large(const file_state& s) {
    int64_t size = 0;
    try {
        size = Unix::stat(live_path(s)).st_size;
    } catch (const parenlib::Unix::Unix_error&) {
        return true;
    }
    if (const auto* kb = std::get_if<Kb>(&s.opts.size)) {
        return size / 1024 >= kb->n;
    }
    if (const auto* mb = std::get_if<Mb>(&s.opts.size)) {
        return size / 1024 / 1024 >= mb->n;
    }
    return false;
}

void close_file(file_state& s) {
    if (s.fd >= 0) {
        close_quietly(Unix::File_descr::of_int(s.fd));
        s.fd = -1;
    }
}

// The archive number of `name`, when it is `basename`, a dot and decimal digits whose value a
// native int holds.
std::optional<int64_t> archive_number(const file_state& s, const std::string& name) {
    const std::string prefix = s.basename + ".";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    if (!plinth::String::for_all(digits, plinth::Char::is_digit)) {
        return std::nullopt;
    }
    try {
        return plinth::Int::of_string(digits);
    } catch (const parenlib::Failure&) {
        // Too large for the roll to number.
        return std::nullopt;
    }
}

std::string archive_path(const file_state& s, int64_t n) {
    return live_path(s) + "." + std::to_string(n);
}

// A directory entry that is an archive: the name it was found under, and its number.
struct archive {
    std::string name;
    int64_t n;
};

// Each archive is deleted or moved under the name it was found under (app.log.007 is archive
// 7), so an entry the roll did not name cannot make it fail.
void roll(file_state& s) {
    std::vector<archive> archives;
    for (std::string& name : plinth::Plinth_sys::readdir(s.directory)) {
        if (std::optional<int64_t> n = archive_number(s, name)) {
            archives.push_back({std::move(name), *n});
        }
    }
    close_file(s);
    // Highest first, so a move never lands on an archive not moved yet. Of names with one
    // number, the shortest (the one the roll makes) moves last and is the one kept.
    std::sort(archives.begin(), archives.end(), [](const archive& a, const archive& b) {
        return a.n != b.n ? a.n > b.n : a.name.size() > b.name.size();
    });
    const int64_t max = std::holds_alternative<Max>(s.opts.archives)
                            ? std::get<Max>(s.opts.archives).n
                            : plinth::Int_conversions::int_max;
    for (const archive& a : archives) {
        const std::string path = plinth::Plinth_filename::concat(s.directory, a.name);
        // N + 1 >= max rather than N >= max - 1: no overflow for any max.
        if (a.n + 1 >= max) {
            Unix::unlink(path);
        } else {
            Unix::rename(path, archive_path(s, a.n + 1));
        }
    }
    Unix::rename(live_path(s), archive_path(s, 0));
}

void reopen(file_state& s) {
    close_file(s);
    if (plinth::Plinth_sys::file_exists(live_path(s)) == plinth::Plinth_sys::answer::Yes &&
        too_large(s)) {
        roll(s);
    }
    s.fd = static_cast<int>(Unix::openfile(
        live_path(s),
        {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_APPEND_, Unix::open_flag::O_CREAT_},
        {.perm = s.opts.mode}));
}

// One write appends and flushes the line.
void write_line(file_state& s, const std::string& line) {
    if (s.fd < 0 || too_large(s)) {
        reopen(s);
    }
    Unix::write(static_cast<Unix::File_descr::t>(s.fd), line);
}

void writer_loop(const std::shared_ptr<file_state>& s, int64_t capacity) {
    for (;;) {
        auto [line, left] = plinth::Squeue::lpop(s->queue);
        try {
            if (left == capacity - 1) {
                write_line(*s, "Logging queue was full - some logs potentially lost\n");
            }
            write_line(*s, line);
            s->last_write_failed = false;
        } catch (const parenlib::Exception&) {
            // The line is lost; the next one opens the file again.
            s->last_write_failed = true;
            plinth::Plinth_thread::delay(writer_back_off);
            close_file(*s);
        }
        ++s->settled;
    }
}

// Waits for the writer to be done with every line offered while it makes progress.
void drain(const file_state& s) {
    if (plinth::Plinth_unix::getpid() != s.creator) {
        return;
    }
    for (;;) {
        const int64_t left = s.offered - s.settled;
        if (left <= 0) {
            return;
        }
        if (s.last_write_failed) {
            std::fputs(
                parenlib::format("logger: giving up at exit with %d lines not written to %s\n",
                                 left, live_path(s))
                    .c_str(),
                stderr);
            return;
        }
        plinth::Plinth_thread::yield();
    }
}

}  // namespace

std::shared_ptr<file_state> detail::start(const std::string& path, options o, int64_t capacity) {
    auto s = std::make_shared<file_state>();
    s->directory = plinth::Plinth_filename::dirname(path);
    s->basename = plinth::Plinth_filename::basename(path);
    s->opts = std::move(o);
    s->queue = plinth::Squeue::create<std::string>(capacity);
    s->creator = plinth::Plinth_unix::getpid();
    plinth::Plinth_thread::create(
        [capacity](const std::shared_ptr<file_state>& state) { writer_loop(state, capacity); }, s);
    At_exit::add([s] { drain(*s); });
    return s;
}

void detail::offer(file_state& s, std::string line) {
    // Counted before the push, so the writer never settles a line the count has not got yet.
    ++s.offered;
    if (!plinth::Squeue::push_or_drop(s.queue, std::move(line))) {
        --s.offered;
        if (s.opts.on_queue_full) {
            s.opts.on_queue_full(s.queue);
        }
    }
}

std::string level_label(level l) {
    // Indexed by the level's position in `level`, all five wide.
    static constexpr std::array<std::string_view, 5> labels = {"debug", "info ", "warn ", "ERROR",
                                                               "FATAL"};
    const auto i = static_cast<std::size_t>(l);
    return i < labels.size() ? std::string(labels[i]) : std::string();
}

std::string timestamp() {
    return plinth::Time::to_string(plinth::Time::now());
}

std::string default_message_to_string(const default_message& m) {
    return parenlib::format("%s [%s]: %s\n", timestamp(), level_label(m.first), m.second);
}

bool default_filter(const default_message& m) {
    return m.first != level::Debug;
}

t<default_message> create_default(const std::string& path, options o) {
    return create<default_message>(default_message_to_string, path, std::move(o), default_filter);
}

}  // namespace plinth_extended::Logger
