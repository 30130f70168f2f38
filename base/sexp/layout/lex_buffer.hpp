#pragma once

// The input of the second S-expression reader: the bytes of a string, or of a channel read in
// chunks on demand, with the positions the lexer keeps. The lexer looks ahead with `peek`
// and consumes with `advance`; bytes from the current mark on stay buffered across refills,
// so a lexeme may straddle any number of chunks. Once the input is exhausted every further
// look sees the end again.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace parenlib::Lex_position {
struct t {
    std::string file_name;
    int64_t line = 1;        // 1 for the first line
    int64_t line_start = 0;  // offset of the first byte of the current line
    int64_t offset = 0;      // absolute byte offset
    bool operator==(const t&) const = default;
};
// offset - line_start, counted from 0.
inline int64_t column(const t& p) {
    return p.offset - p.line_start;
}
}  // namespace parenlib::Lex_position

namespace parenlib::Lex_buffer {

inline constexpr int end_of_input = -1;

struct channel_options {
    // Most bytes taken from the channel per refill; a refill waits only for the first.
    // Requires: > 0.
    int64_t chunk_size = 4096;
};

class t {
public:
    // Lexing positions of the current byte and of the current token's start.
    const Lex_position::t& curr_p() const noexcept { return curr_; }
    const Lex_position::t& start_p() const noexcept { return start_; }

    // ---- the lexer's side ----

    // The byte `k` places after the current one (0 to 255), or `end_of_input`.
    int peek(int64_t k = 0) {
        if (cur_ + k < static_cast<int64_t>(data_.size())) {
            return static_cast<unsigned char>(data_[static_cast<size_t>(cur_ + k)]);
        }
        return peek_slow(k);
    }
    // Consumes `n` bytes. Requires: they were seen by `peek`.
    void advance(int64_t n) noexcept {
        cur_ += n;
        curr_.offset += n;
    }
    // The `n` bytes from the current one. Requires: they were seen by `peek`; the view lasts
    // until the next `peek`.
    std::string_view ahead(int64_t n) const noexcept {
        return std::string_view(data_).substr(static_cast<size_t>(cur_), static_cast<size_t>(n));
    }
    // Starts a token: its start position becomes the current one.
    void start_token() noexcept { start_ = curr_; }
    // Counts a line end just consumed: the line starts at the current offset.
    void new_line() noexcept {
        ++curr_.line;
        curr_.line_start = curr_.offset;
    }

    friend t from_string(std::string_view s);
    friend t from_channel(std::FILE* ic, const channel_options& o);

private:
    int peek_slow(int64_t k);

    std::string data_;  // the bytes from `curr_.offset - cur_` on
    int64_t cur_ = 0;   // index in `data_` of the current byte
    Lex_position::t curr_;
    Lex_position::t start_;
    std::FILE* channel_ = nullptr;  // none for a string
    int64_t chunk_size_ = 0;
    bool at_end_ = false;
};

// A lexing buffer over a copy of `s`.
t from_string(std::string_view s);
// A lexing buffer reading `ic` on demand; the caller keeps `ic` open while it is in use.
// Read failures raise Sys_error (`Sexp::Channel`).
t from_channel(std::FILE* ic, const channel_options& o = {});

}  // namespace parenlib::Lex_buffer
