/*
 * Hands out the lines of a growing file one attempt at a time: an attempt yields a finished line,
 * nothing yet, or an error, and the caller comes back for more. file_reader buffers the
 * descriptor, while b.pos, b.lnum and b.partial hold the progress, so the reader can be dropped
 * between attempts and opened again at b.pos. try_read_lnum_verbose runs read_line and, only when
 * not a byte was left, at_end_of_file, which checks whether the name now denotes another file.
 * try_read_lnum turns errors other than Null_retry into exceptions, and the remaining read and
 * tail calls are built on it.
 */
#include "base/plinth/extended/lib/system/files/linebuf.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/sys_open.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth_extended::Linebuf {

namespace U = plinth::Plinth_unix;

namespace detail {

namespace {
constexpr size_t reader_chunk = static_cast<size_t>(U::io_chunk);
}  // namespace

file_reader::file_reader(const std::string& path)
    : fd_(plinth::Sys_open::plinth_sys_open(
          path,
          {plinth::Sys_open::open_mode::Open_rdonly, plinth::Sys_open::open_mode::Open_binary},
          0)) {}

void file_reader::close() {
    // The owner gives the descriptor up before U::close runs, so when close throws, the destructor
    // does not close the same number a second time.
    U::close(fd_.give_up());
}

// Moves only the indices; the descriptor follows at the next refill. With buf_pos_ 100 and end_
// 50, seek(120) sets next_ to 20, seek(150) sets it to 50 so that the next read refills, and
// seek(151) drops the buffer.
void file_reader::seek(int64_t pos) {
    // A position inside the buffered bytes keeps them: they were read from there.
    if (pos >= buf_pos_ && pos <= buf_pos_ + static_cast<int64_t>(end_)) {
        next_ = static_cast<size_t>(pos - buf_pos_);
    } else {
        buf_pos_ = pos;
        next_ = end_ = 0;
    }
}

int64_t file_reader::length() const {
    return U::fstat(descr()).st_size;
}

// Callers have used up the buffer (next_ == end_), so moving buf_pos_ on by end_ leaves pos()
// unchanged. A read of 0 bytes records no end of file: the next call asks the system again and
// sees what was appended since.
bool file_reader::refill() {
    buf_pos_ += static_cast<int64_t>(end_);
    next_ = end_ = 0;
    if (fd_offset_ != buf_pos_) {
        fd_offset_ = U::lseek(descr(), buf_pos_, U::seek_command::SEEK_SET_);
    }
    buf_.resize(reader_chunk);
    const int64_t n = U::read(descr(), buf_, {.restart = true, .pos = 0, .len = U::io_chunk});
    fd_offset_ += n;
    end_ = static_cast<size_t>(n);
    return n > 0;
}

std::optional<std::string> file_reader::input_line() {
    std::string line;
    bool any = false;
    for (;;) {
        if (next_ == end_ && !refill()) {
            // An unfinished last line comes back just like a finished one; read_line has to tell
            // them apart.
            return any ? std::optional(std::move(line)) : std::nullopt;
        }
        any = true;
        const char* start = buf_.data() + next_;
        const size_t avail = end_ - next_;
        if (const void* nl = std::memchr(start, '\n', avail)) {
            const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - start);
            line.append(start, n);
            next_ += n + 1;
            return line;
        }
        line.append(start, avail);
        next_ = end_;
    }
}

std::optional<char> file_reader::input_char() {
    if (next_ == end_ && !refill()) {
        return std::nullopt;
    }
    return buf_[next_++];
}

}  // namespace detail

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Closes the channel when open; EBADF is no failure. The descriptor is gone whatever close
// answers, so the reader counts as closed even when another error is raised.
void close_channel(t& b) {
    b.closed = true;
    if (!b.channel) {
        return;
    }
    std::optional<detail::file_reader> c = std::move(b.channel);
    b.channel.reset();
    try {
        c->close();
    } catch (const U::Unix_error& e) {
        if (e.error() != EBADF) {
            throw;
        }
    }
}

detail::file_reader& channel(t& b) {
    if (!b.channel) {
        throw parenlib::Sys_error("Bad file descriptor");
    }
    return *b.channel;
}

// Opens the file under the name again, at its start, and takes its inode.
void open_again(t& b) {
    b.channel.emplace(b.name);
    b.inode = U::fstat(b.channel->descr()).st_ino;
    b.closed = false;
}

// An attempt up to the end of the file: none when not a byte is left to read.
std::optional<result> read_line(t& b) {
    // The size is taken by name, so a shorter file put under the same name counts as truncated
    // too. A size equal to b.pos is an ordinary end of file.
    if (b.fail_on_truncation && U::stat(b.name).st_size < b.pos) {
        throw File_truncated_or_deleted();
    }
    // Unlike open_again, this leaves b.inode alone, so at_end_of_file can still notice that the
    // name passed to another file while the reader was closed.
    if (b.closed) {
        b.channel.emplace(b.name);
        b.closed = false;
        b.channel->seek(b.pos);
    }
    std::optional<std::string> text = channel(b).input_line();
    if (!text) {
        return std::nullopt;
    }
    if (b.null_handling != null_handling::Off) {
        if (text->find('\0') != std::string::npos) {
            // b.pos has not moved yet and closing drops the buffered bytes, so the next attempt
            // opens the file and reads this line afresh. After 20 such attempts in a row
            // Retry_then_error reports an error, while Retry lets the line through with its NUL
            // bytes.
            if (b.null_retries < max_null_retries) {
                close_channel(b);
                ++b.null_retries;
                if (b.print_null_retries) {
                    plinth::Plinth_printf::eprintf("<<<<NULLFOUND:%s>>>>\n", b.name);
                    std::fflush(stderr);
                }
                return Error{Null_retry{}};
            }
            if (b.null_handling == null_handling::Retry_then_error) {
                return Error{Too_many_nulls{}};
            }
        } else {
            b.null_retries = 0;
        }
    }
    detail::file_reader& c = channel(b);
    b.pos = c.pos();
    // input_line drops the newline, so the last consumed byte is read again to learn whether there
    // was one. If the file holds "ab", that byte is b: partial becomes "ab" and b.pos 2. Once "c"
    // and a newline follow, the next attempt reads "c" and returns "abc".
    c.seek(b.pos - 1);
    std::optional<char> last = c.input_char();
    if (!last) {
        throw parenlib::Failure(
            "Linebuf.try_read_lnum: unexpected EOF, file may have been truncated");
    }
    c.seek(b.pos);
    if (*last != '\n') {
        b.partial += *text;
        return Nothing_available{};
    }
    // Success carries the number of this line and b.lnum that of the next: the first line is
    // reported as 1 and leaves 2. Unknown stays Unknown.
    lnum reported = b.lnum;
    if (auto* k = std::get_if<Known>(&b.lnum)) {
        b.lnum = Known{k->line + 1};
    }
    if (!text->empty() && text->back() == '\r') {
        text->pop_back();
    }
    if (!b.partial.empty()) {
        *text = std::exchange(b.partial, {}) + *text;
    }
    return Success{reported, std::move(*text)};
}

// At the end of the file: the name may now denote another file.
result at_end_of_file(t& b) {
    if (b.close_at_eof) {
        close_channel(b);
    }
    if (!b.reopen_when_replaced && !b.fail_on_truncation) {
        return Nothing_available{};
    }
    int64_t inode = 0;
    try {
        inode = U::stat(b.name).st_ino;
    } catch (const U::Unix_error& e) {
        // Deleted and not created again yet; later attempts look again.
        if (e.error() == ENOENT) {
            return Nothing_available{};
        }
        return Error{Exception{"reopen_if_deleted: stat failed", std::current_exception()}};
    } catch (...) {
        return Error{Exception{"reopen_if_deleted: stat failed", std::current_exception()}};
    }
    if (inode == b.inode) {
        return Nothing_available{};
    }
    try {
        close_channel(b);
        open_again(b);
        b.pos = 0;
        b.lnum = Known{1};
    } catch (...) {
        return Error{Exception{"reopen_if_deleted: closing and reopening the file failed",
                               std::current_exception()}};
    }
    // Thrown outside the try above, whose catch would turn it into an Error. b is already at the
    // start of the new file, so a caller that catches this can read on there.
    if (b.fail_on_truncation) {
        throw File_truncated_or_deleted();
    }
    return Nothing_available{};
}

}  // namespace

parenlib::Sexp::t sexp_of_lnum(const lnum& n) {
    if (const auto* k = std::get_if<Known>(&n)) {
        return list({atom("Known"), atom(std::to_string(k->line))});
    }
    return atom("Unknown");
}

parenlib::Sexp::t sexp_of_error_type(const error_type& e) {
    if (std::holds_alternative<Null_retry>(e)) {
        return atom("Null_retry");
    }
    if (std::holds_alternative<Too_many_nulls>(e)) {
        return atom("Too_many_nulls");
    }
    const auto& x = std::get<Exception>(e);
    return list({atom("Exception"), atom(x.message), parenlib::Conv::sexp_of_exn(x.exn)});
}

parenlib::Sexp::t sexp_of_result(const result& r) {
    if (const auto* s = std::get_if<Success>(&r)) {
        return list({atom("Success"), sexp_of_lnum(s->lnum), atom(s->line)});
    }
    if (std::holds_alternative<Nothing_available>(r)) {
        return atom("Nothing_available");
    }
    if (const auto* e = std::get_if<Error>(&r)) {
        return list({atom("Error"), sexp_of_error_type(e->error)});
    }
    const auto& f = std::get<Fatal_error>(r);
    return list({atom("Fatal_error"), atom(f.message), parenlib::Conv::sexp_of_exn(f.exn)});
}

// The inode comes from the descriptor, not the name, so it belongs to the file really opened. A
// position inside a line makes the rest of that line the first result.
t create(const std::string& name, create_options o) {
    t b;
    b.name = name;
    b.channel.emplace(name);
    b.inode = U::fstat(b.channel->descr()).st_ino;
    if (o.pos < 0) {
        plinth::Plinth_printf::invalid_argf(
            "Linebuf.create: pos must be greater than or equal to 0, was %d", o.pos);
    }
    if (o.pos > 0) {
        b.channel->seek(o.pos);
        b.lnum = Unknown{};
    }
    b.pos = o.pos;
    b.close_at_eof = o.close_at_eof;
    b.null_handling = o.null_handling;
    b.print_null_retries = o.print_null_retries;
    b.reopen_when_replaced = o.reopen_when_replaced;
    b.fail_on_truncation = o.fail_on_truncation;
    return b;
}

void close(t& b) {
    if (!b.closed) {
        close_channel(b);
    }
}

bool is_closed(const t& b) {
    return b.closed;
}

const std::string& name(const t& b) {
    return b.name;
}

result try_read_lnum_verbose(t& b) {
    std::optional<result> r;
    try {
        r = read_line(b);
    } catch (const File_truncated_or_deleted&) {
        throw;
    } catch (...) {
        return Fatal_error{"main loop", std::current_exception()};
    }
    if (r) {
        return std::move(*r);
    }
    try {
        return at_end_of_file(b);
    } catch (const File_truncated_or_deleted&) {
        throw;
    } catch (...) {
        return Fatal_error{"error while handling end of file", std::current_exception()};
    }
}

// None stands for Nothing_available and Null_retry alike, so a caller that polls, such as read,
// also works through the NUL retries.
std::optional<std::pair<lnum, std::string>> try_read_lnum(t& b) {
    result r = try_read_lnum_verbose(b);
    if (auto* s = std::get_if<Success>(&r)) {
        return std::pair{s->lnum, std::move(s->line)};
    }
    if (const auto* e = std::get_if<Error>(&r)) {
        if (std::holds_alternative<Too_many_nulls>(e->error)) {
            throw parenlib::Failure("Too many null retries");
        }
        if (const auto* x = std::get_if<Exception>(&e->error)) {
            plinth::Exn::reraisef(x->exn, "error in linebuf: %s", x->message);
        }
    }
    if (const auto* f = std::get_if<Fatal_error>(&r)) {
        plinth::Exn::reraisef(f->exn, "fatal error in linebuf: %s", f->message);
    }
    return std::nullopt;
}

std::optional<std::string> try_read(t& b) {
    if (auto l = try_read_lnum(b)) {
        return std::move(l->second);
    }
    return std::nullopt;
}

std::string read(t& b) {
    for (;;) {
        if (auto l = try_read(b)) {
            return std::move(*l);
        }
        plinth::Time::pause(0.01);
    }
}

// Starts on the last byte, so that a final newline is enough to end the skipped line. If the file
// holds "ab", a newline and "cd" (length 5), reading starts at 4 with "d" and waits for the
// newline. The reader must be open, since channel throws otherwise.
void tail(t& b) {
    const int64_t len = channel(b).length();
    if (len == 0) {
        return;
    }
    b.pos = len - 1;
    b.channel->seek(b.pos);
    b.lnum = Unknown{};
    read(b);
}

// Starts after the last byte, so when the file ends inside a line, what is appended to that line
// later comes out as a line of its own. A line completed before the single attempt is dropped.
void unsafe_tail(t& b) {
    b.pos = channel(b).length();
    b.channel->seek(b.pos);
    b.lnum = Unknown{};
    try_read(b);
}

void reset(t& b) {
    close_channel(b);
    open_again(b);
    b.pos = 0;
    b.lnum = Known{1};
    b.channel->seek(0);
}

void detail::register_exceptions() {
    parenlib::Exn_magic::register_(File_truncated_or_deleted(),
                                   "linebuf.File_truncated_or_deleted");
}

}  // namespace plinth_extended::Linebuf
