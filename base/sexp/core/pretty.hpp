#pragma once

// A box-and-break layout engine with bounded lookahead, the one behind the human form of
// S-expressions. It is fed text, box openings and closings and breaks; a break prints one
// blank, or a line break when what follows it up to the next break of its box does not fit
// in the space left. Lengths and columns count bytes. Tokens are printed as soon as their
// size is known or the pending text exceeds the space left, so memory stays proportional to
// one line's worth of tokens plus the nesting depth.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace parenlib::Pretty {

struct options {
    int64_t margin = 78;
    int64_t max_indent = 68;
};

class t {
public:
    // An engine that appends its output to `out`, starting at column 0 whatever `out`
    // already holds.
    explicit t(std::string& out, const options& o = {});
    t(const t&) = delete;
    t& operator=(const t&) = delete;

    // Text that is never split.
    void text(std::string_view s);
    // How breaks of a box that does not fit on the rest of its line become new lines:
    // structural (the human form's), packing (only where what follows would overflow) or
    // all (every break of the box).
    enum class box_kind : uint8_t { structural, packing, all };
    // Opens a box whose new lines start `indent` columns right of where it opens.
    void open_box(int64_t indent, box_kind k = box_kind::structural);
    void close_box();
    // A break of width 1 and offset 0.
    void brk();
    // Prints everything still queued. The engine is not to be fed afterwards.
    void flush();

private:
    enum class kind : uint8_t { text, open, close, brk };
    enum class box : uint8_t { fits, structural, flow, all };
    struct token {
        kind k;
        box b;
        int64_t size;  // negative: not known yet
        int64_t length;
        int64_t indent;
        std::string text;
    };
    struct pending {
        uint64_t seq;
        int64_t mark;
        kind k;
    };
    struct frame {
        box b;
        int64_t width;
    };

    void enqueue(token tok);
    void resolve(kind k);
    void print_ready();
    void print(const token& tok, int64_t size);
    void blank();
    void newline(int64_t width);

    std::string& out_;
    int64_t margin_;
    int64_t max_indent_;
    int64_t space_left_;
    int64_t line_indent_ = 0;
    bool just_broken_ = true;
    int64_t printed_total_ = 1;
    int64_t queued_total_ = 1;
    std::deque<token> queue_;
    uint64_t front_seq_ = 0;  // sequence number of the queue's first token
    std::vector<pending> pending_;
    std::vector<frame> frames_;
};

}  // namespace parenlib::Pretty
