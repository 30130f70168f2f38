#include "base/sexp/core/pretty.hpp"

#include <algorithm>
#include <utility>

namespace parenlib::Pretty {

// How it works. Tokens wait in a queue until their size is known: a box's size is the
// length of its contents on one line, a break's the length up to the next break of its box
// (or the box's end). `queued_total_` and `printed_total_` are running sums of the lengths
// queued and printed; a token's size starts as minus the queued total at its queueing, and
// the pending stack resolves it when the next break or the box's close arrives. A token still
// unresolved when the text queued after it exceeds the space left is printed as infinitely
// large, which breaks its line. Printing a box pushes a frame saying how its breaks behave.

namespace {
constexpr int64_t infinity = 1000000010;
}

t::t(std::string& out, const options& o)
    : out_(out), margin_(o.margin), max_indent_(o.max_indent), space_left_(o.margin) {
    // The outer box, of unknown size, waits first in the queue.
    queue_.push_back({kind::open, box::flow, -queued_total_, 0, 0, {}});
    pending_.push_back({0, queued_total_, kind::open});
}

void t::enqueue(token tok) {
    queued_total_ += tok.length;
    queue_.push_back(std::move(tok));
}

void t::text(std::string_view s) {
    const auto n = static_cast<int64_t>(s.size());
    enqueue({kind::text, box::fits, n, n, 0, std::string(s)});
    print_ready();
}

void t::open_box(int64_t indent, box_kind k) {
    const box b = k == box_kind::packing ? box::flow
                  : k == box_kind::all   ? box::all
                                         : box::structural;
    enqueue({kind::open, b, -queued_total_, 0, indent, {}});
    pending_.push_back({front_seq_ + queue_.size() - 1, queued_total_, kind::open});
}

void t::brk() {
    enqueue({kind::brk, box::fits, -queued_total_, 1, 0, {}});
    resolve(kind::brk);
    pending_.push_back({front_seq_ + queue_.size() - 1, queued_total_, kind::brk});
}

void t::close_box() {
    enqueue({kind::close, box::fits, 0, 0, 0, {}});
    resolve(kind::brk);
    resolve(kind::open);
}

void t::flush() {
    queued_total_ = infinity;
    print_ready();
}

void t::resolve(kind k) {
    if (pending_.empty()) {
        return;
    }
    const pending top = pending_.back();
    if (top.mark < printed_total_) {
        // Everything pending has been printed already.
        pending_.clear();
        return;
    }
    if (top.k != k) {
        return;
    }
    if (top.seq >= front_seq_) {
        token& tok = queue_[top.seq - front_seq_];
        tok.size += queued_total_;
    }
    pending_.pop_back();
}

void t::print_ready() {
    while (!queue_.empty()) {
        const token& tok = queue_.front();
        if (tok.size < 0 && queued_total_ - printed_total_ < space_left_) {
            return;
        }
        print(tok, tok.size < 0 ? infinity : tok.size);
        printed_total_ += tok.length;
        queue_.pop_front();
        ++front_seq_;
    }
}

void t::blank() {
    out_.push_back(' ');
    --space_left_;
}

void t::newline(int64_t width) {
    out_.push_back('\n');
    just_broken_ = true;
    line_indent_ = std::min(max_indent_, margin_ - width);
    space_left_ = margin_ - line_indent_;
    out_.append(static_cast<size_t>(std::max<int64_t>(line_indent_, 0)), ' ');
}

void t::print(const token& tok, int64_t size) {
    switch (tok.k) {
    case kind::text:
        out_.append(tok.text);
        space_left_ -= size;
        just_broken_ = false;
        return;
    case kind::open: {
        if (margin_ - space_left_ > max_indent_ && !frames_.empty()) {
            // Too far right to open a box here: break first, if the enclosing box may.
            const frame& top = frames_.back();
            if (top.width > space_left_ && top.b != box::fits) {
                newline(top.width);
            }
        }
        frames_.push_back({size <= space_left_ ? box::fits : tok.b, space_left_ - tok.indent});
        return;
    }
    case kind::close:
        if (frames_.size() > 1) {
            frames_.pop_back();
        }
        return;
    case kind::brk: {
        if (frames_.empty()) {
            return;
        }
        const frame top = frames_.back();
        switch (top.b) {
        case box::fits:
            blank();
            return;
        case box::flow:
            if (size > space_left_) {
                newline(top.width);
            } else {
                blank();
            }
            return;
        case box::all:
            newline(top.width);
            return;
        case box::structural:
            if (just_broken_) {
                blank();
            } else if (size > space_left_ || line_indent_ > margin_ - top.width) {
                newline(top.width);
            } else {
                blank();
            }
            return;
        }
    }
    }
}

}  // namespace parenlib::Pretty
