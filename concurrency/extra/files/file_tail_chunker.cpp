/*
 * Turns the bytes of one read into a batch of updates, either passing them on as one piece or
 * cutting them into lines. The variant chosen at creation holds all the state: in line mode an
 * unfinished line stays in its buffer between calls, so a chunker belongs to one stream and must
 * be fed in file order. The invariant check rests on the line cutter never storing a newline.
 */
#include "concurrency/extra/files/file_tail_chunker.hpp"

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::File_tail::Chunker {

namespace {

constexpr char newline = '\n';
constexpr char carriage_return = '\r';

// Collects bytes and emits at each newline. With "ab" left over from before, the bytes "c\r\nd"
// give the update "abc" and leave "d" in the buffer.
void feed_lines(By_line& c, const std::string& bytes, int64_t pos, int64_t len,
                const Batch::t<Update::t>& out) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    // Counted by the length, not by pos + len, which may overflow; the index stops at the
    // first position outside the bytes, so pos + k never does.
    for (int64_t k = 0; k < len; ++k) {
        const int64_t i = pos + k;
        if (i < 0 || i >= size) {
            throw parenlib::Invalid_argument("index out of bounds");
        }
        const char b = bytes[static_cast<size_t>(i)];
        if (b != newline) {
            c.buffer.push_back(b);
            continue;
        }
        size_t n = c.buffer.size();
        // Looked for only once the newline is there, so a carriage return that ended the previous
        // read is still found in the buffer. An empty line gives an empty update.
        if (n > 0 && c.buffer[n - 1] == carriage_return) {
            --n;
        }
        Batch::enqueue(out, Update::t(Update::Data{c.buffer.substr(0, n)}));
        c.buffer.clear();
    }
}

}  // namespace

t create(bool split_lines) {
    if (split_lines) {
        By_line c;
        c.buffer.reserve(1);
        return c;
    }
    return Simple{};
}

Batch::t<Update::t> feed(t& c, const std::string& bytes, int64_t pos, int64_t len) {
    Batch::t<Update::t> out = Batch::create<Update::t>();
    if (auto* lines = std::get_if<By_line>(&c)) {
        feed_lines(*lines, bytes, pos, len, out);
    } else {
        Batch::enqueue(out, Update::t(Update::Data{plinth::String::sub(bytes, pos, len)}));
    }
    return out;
}

void invariant(const t& c) {
    const auto* lines = std::get_if<By_line>(&c);
    if (lines == nullptr) {
        return;
    }
    try {
        for (char b : lines->buffer) {
            if (b == newline) {
                throw parenlib::Assert_failure("file_tail", __LINE__, 0);
            }
        }
    } catch (...) {
        // Also receives the assertion thrown in the loop above, so the failure leaves with the
        // chunker's S-expression attached.
        Sexp_failure::raise_current("invariant failed", sexp_of_t(c));
    }
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    using parenlib::Sexp::atom;
    if (std::holds_alternative<Simple>(c)) {
        return atom("Simple");
    }
    return parenlib::Sexp::list({atom("By_line"), atom("<opaque>")});
}

}  // namespace nimbic::File_tail::Chunker
