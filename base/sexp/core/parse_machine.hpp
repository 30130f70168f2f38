/*
 * Parses S-expressions incrementally from chunks of bytes, giving either a finished value with its
 * position or a continuation for the next chunk. start_parse borrows the thread's machine, whose
 * start checks the bounds and enters run; run hands each finished atom or list to complete, which
 * stacks it or ends the parse. When a chunk runs out, stop saves the unfinished atom's bytes and
 * the column, then wraps a heap-held machine in a continuation. Calling that continuation goes
 * through resume back into run, in the same state. Syntax errors leave as Parse_error.
 */
#pragma once

// The state machine shared by the plain and the annotating parser, over any contiguous
// bytes (strings and byte buffers alike). Included by parser.cpp and annotated.cpp only.
//
// How it works. `state_` names the sub-parser that reads the next byte; the loop in `run`
// dispatches on it and each sub-parser keeps reading while its bytes stay in its own class
// (atom bytes, blanks, comment text), so the common cases are tight loops. Completed
// elements of the open lists sit on one value stack; `list_starts_` holds where each open
// list's elements begin, so closing a list moves exactly its elements into a vector sized
// once. A "#;" datum or a block comment sets the open lists aside by raising `floor_`: "no
// list open" means no list above the floor. The bytes of the atom being read are the pending
// range [atom_start_, i) of the current chunk plus whatever earlier chunks left in `buf_`,
// so an atom that lies in one chunk is copied once, straight from the input. Columns are
// `i - line_start_`, written to the position record only where it is observed (a result, a
// stop, an error, an annotation). A stop returns a continuation that shares this machine and
// holds the generation number it may resume; resuming bumps the number, so each
// continuation runs at most once.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp::detail {

// A chunk may end between any two bytes, so a decision that depends on the following byte has a
// state of its own: after a "#" at the end of a chunk, for instance, the next chunk starts in
// maybe_parse_comment or maybe_parse_bad_atom_hash.
enum class pstate : uint8_t {
    parse,
    parse_nl,
    parse_comment,
    maybe_parse_comment,
    maybe_parse_close_comment,
    parse_atom,
    maybe_parse_bad_atom_hash,
    maybe_parse_bad_atom_pipe,
    parse_quoted,
    parse_escaped,
    parse_skip_ws,
    parse_skip_ws_nl,
    parse_dec,
    parse_hex,
    parse_block_depth,
    parse_open_block,
    parse_close_block,
};

const char* state_name(pstate s) noexcept;

// Byte classes of an unquoted atom: 0 an atom byte, 1 a delimiter, 2 "#" or "|".
struct byte_classes {
    unsigned char atom[256];
    constexpr byte_classes() : atom{} {
        // The double quote is a delimiter too, so inside a list a"b" reads as two atoms. Bytes not
        // named here, including NUL and those above 127, keep class 0 and belong to the atom.
        for (unsigned char c : {' ', '\t', '\f', '\n', '\r', '(', ')', '"', ';'}) {
            atom[c] = 1;
        }
        atom[static_cast<unsigned char>('#')] = 2;
        atom[static_cast<unsigned char>('|')] = 2;
    }
};
inline constexpr byte_classes classes{};

[[noreturn]] void raise_bounds(const char* name, const char* what);

// The order of the tests matters. Once len is known not to be negative, size - len cannot
// overflow, whereas pos + len could for large arguments. With size 10, pos 8 and len 3 the last
// test compares 8 with 7 and raises.
inline void check_bounds(const char* name, int64_t pos, int64_t len, int64_t size) {
    if (pos < 0) {
        raise_bounds(name, ": pos < 0");
    }
    if (len < 0) {
        raise_bounds(name, ": len < 0");
    }
    if (pos > size - len) {
        raise_bounds(name, ": pos + len > str_len");
    }
}

template <typename V>
class parse_machine : public std::enable_shared_from_this<parse_machine<V>> {
public:
    static constexpr bool annot = std::is_same_v<V, Annotated::t>;
    using outcome = Parse_outcome::t<V>;

    parse_machine() {
        buf_.reserve(128);
        values_.reserve(64);
        list_starts_.reserve(16);
    }
    // The state of a stopped parse of the thread's machine, taken over by a shared one.
    parse_machine(parse_machine&& o)
        : own_(o.own_), pos_(o.pos_ == &o.own_ ? &own_ : o.pos_), state_(o.state_),
          generation_(o.generation_), line_start_(o.line_start_), atom_start_(o.atom_start_),
          esc_value_(o.esc_value_), esc_left_(o.esc_left_), floor_(o.floor_),
          buf_(std::move(o.buf_)), values_(std::move(o.values_)),
          list_starts_(std::move(o.list_starts_)), contexts_(std::move(o.contexts_)),
          positions_(std::move(o.positions_)) {}
    parse_machine(const parse_machine&) = delete;
    parse_machine& operator=(const parse_machine&) = delete;

    // Each thread parses with one machine of its own, so a parse that completes in one chunk
    // allocates nothing beyond its values; a parse that stops moves to a shared machine,
    // which its continuation keeps. The parser never runs inside itself.
    static parse_machine& of_thread(Parse_pos::t* caller) {
        thread_local parse_machine m;
        m.thread_owned_ = true;
        m.own_ = Parse_pos::t{};
        // With a caller's record the machine writes positions straight into it, and a continuation
        // goes on using that same record, so it must outlive the continuation.
        m.pos_ = caller != nullptr ? caller : &m.own_;
        m.state_ = pstate::parse;
        m.generation_ = 0;
        m.floor_ = 0;
        return m;
    }
    // Empties the thread's machine after a parse, whatever its end; a large value stack is
    // given back.
    void clear() noexcept {
        constexpr size_t kept = 4096;
        buf_.clear();
        list_starts_.clear();
        contexts_.clear();
        positions_.clear();
        result_.reset();
        // Swapping with a fresh vector releases the memory, while clear() would keep the capacity.
        // The limit counts elements, not bytes.
        if (values_.capacity() > kept) {
            std::vector<V>().swap(values_);
        } else {
            values_.clear();
        }
    }

    outcome start(const unsigned char* s, int64_t size, std::optional<int64_t> len) {
        // Parsing starts at the record's buf_pos. Without an explicit length the rest of the input
        // is used; a start beyond the end makes that length negative, for example 10 - 12 = -2,
        // which check_bounds rejects.
        const int64_t first = pos_->buf_pos;
        // A start below 0 fails the check whatever the length; the default must not overflow.
        const int64_t n = len ? *len : size - std::max<int64_t>(first, 0);
        check_bounds("parse", first, n, size);
        return run(s, first, first + n);
    }

    // Inside a block comment or a "#;" datum, whatever phase the stop reported.
    bool in_comment() const noexcept { return !contexts_.empty(); }

    outcome resume(uint64_t generation, const unsigned char* s, int64_t size, int64_t first,
                   int64_t n) {
        // The stop recorded the machine's number at that time. Copies of one continuation hold the
        // same number, so after one of them has run the others fail here.
        if (generation != generation_) {
            throw Failure("Parenlib.Sexp: parser continuation called twice");
        }
        // Bumped before the bounds check, so a call with bad bounds also uses the continuation up.
        ++generation_;
        check_bounds(stop_name(), first, n, size);
        return run(s, first, first + n);
    }

private:
    struct context {
        bool is_block;       // a block comment; otherwise a "#;" datum
        size_t saved_floor;  // the floor to restore when it ends
        int64_t depth;       // nesting of block comments
    };

    // For (a #;(b) c) the "#;" raises the floor to 1. The inner "(" makes the size 2, its ")"
    // brings it back to 1, and (b) thus counts as complete and is dropped although the outer list
    // is still open.
    bool no_list_open() const noexcept { return list_starts_.size() == floor_; }
    bool in_block() const noexcept { return !contexts_.empty() && contexts_.back().is_block; }
    // The states between the quotes of a string, escapes included. They tell a stop inside a
    // commented-out string from one elsewhere in a block comment.
    static bool is_quote_state(pstate s) noexcept {
        return s == pstate::parse_quoted || s == pstate::parse_escaped ||
               s == pstate::parse_skip_ws || s == pstate::parse_skip_ws_nl ||
               s == pstate::parse_dec || s == pstate::parse_hex;
    }
    // States in which the bytes from atom_start_ on are not yet in buf_. The escape states are
    // absent because the text before the backslash was saved when the backslash was read; adding
    // them would append those bytes twice.
    static bool uses_pending_range(pstate s) noexcept {
        return s == pstate::parse_atom || s == pstate::parse_quoted ||
               s == pstate::maybe_parse_comment || s == pstate::maybe_parse_close_comment ||
               s == pstate::maybe_parse_bad_atom_hash || s == pstate::maybe_parse_bad_atom_pipe;
    }

    const char* stop_name() const noexcept {
        if (!contexts_.empty()) {
            // The outermost comment decides the name: a block comment inside a "#;" datum still
            // reports the datum. The name appears in the message when the resumed chunk has bad
            // bounds.
            if (!contexts_.front().is_block) {
                return "parse_sexp_comment";
            }
            if (is_quote_state(state_)) {
                return "parse_block_quote";
            }
        }
        return state_name(state_);
    }

    // `next` is the index of the new line's first byte, so callers advance past the newline first;
    // otherwise the columns on the new line would be one too high.
    void newline_at(int64_t next) noexcept {
        ++pos_->text_line;
        line_start_ = next;
    }
    void sync(int64_t i) noexcept { pos_->text_char = i - line_start_; }
    void set_pos(int64_t i) noexcept {
        sync(i);
        // The offset grows by the distance from the last recorded index, so buf_pos may be
        // overwritten only afterwards. Going from buf_pos 4 to index 9 adds 5.
        pos_->global_offset += i - pos_->buf_pos;
        pos_->buf_pos = i;
    }

    [[noreturn]] void fail(const char* location, std::string msg, int64_t i) {
        // The position is moved before it is copied into the exception. A caller's own record is
        // moved as well, since pos_ may point to it.
        set_pos(i);
        throw Parse_error(location, std::move(msg),
                          parser_state{annot ? Parser_kind::Annot : Parser_kind::Sexp, *pos_});
    }
    [[noreturn]] void unexpected(const char* location, unsigned char c, int64_t i) {
        std::string msg = "unexpected character: '";
        msg.push_back(static_cast<char>(c));
        msg.push_back('\'');
        fail(location, std::move(msg), i);
    }

    Annotated::pos mk(int64_t i) const noexcept {
        return {pos_->text_line, i - line_start_, get_glob_ofs(*pos_, i)};
    }
    Annotated::pos mk1(int64_t i) const noexcept {
        Annotated::pos p = mk(i);
        ++p.col;
        return p;
    }
    // Starts are pushed when an atom or list opens and popped when it closes. Because these nest,
    // the last start belongs to whatever is closing now; a missed push or pop would shift the
    // ranges of the enclosing values.
    Annotated::range pop_range(int64_t i) {
        assert(!positions_.empty());
        Annotated::pos start = positions_.back();
        positions_.pop_back();
        return {start, mk(i)};
    }

    // The atom ending before index i: straight from the input when it lies in this chunk,
    // else from the buffer, which is emptied afterwards.
    V make_atom(const unsigned char* s, int64_t i) {
        std::string_view text(reinterpret_cast<const char*>(s) + atom_start_,
                              static_cast<size_t>(i - atom_start_));
        // In "a\nb" with an escaped newline, the buffer already holds "a" and the newline, and the
        // pending range is "b". The range may also be empty, as when the string ends right after
        // an escape.
        if (!buf_.empty()) {
            buf_.append(text);
            text = buf_;
        }
        // Built before the buffer is cleared, because `text` may be a view of that buffer.
        V v = make_atom_value(text, i);
        buf_.clear();
        return v;
    }

    V make_atom_value(std::string_view text, int64_t i) {
        if constexpr (annot) {
            Annotated::range r = pop_range(i);
            return Annotated::t::atom(r, Sexp::atom(text));
        } else {
            (void)i;
            return Sexp::atom(text);
        }
    }

    // Closes the innermost open list at the ")" of index i.
    V make_list(int64_t i) {
        // In (a (b c) the stack holds a, b, c and the starts are 0 and 1. The ")" takes the
        // elements from 1 on, leaving a; the caller then pushes the new list, so the stack is a,
        // (b c). An empty list takes an empty range. The caller must have checked that a list is
        // open above the floor.
        const size_t start = list_starts_.back();
        list_starts_.pop_back();
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(start);
        if constexpr (annot) {
            std::vector<V> elements(std::make_move_iterator(first),
                                    std::make_move_iterator(values_.end()));
            // Only moved-from elements remain past `first`; they have to go before the finished
            // list is pushed in their place.
            values_.erase(first, values_.end());
            return Annotated::detail::list_node(pop_range(i), std::move(elements));
        } else {
            (void)i;
            V l = list_of_moved(values_.data() + start, values_.data() + values_.size());
            values_.erase(first, values_.end());
            return l;
        }
    }

    // A value with no list open is complete; parsing goes on at `next`. Returns true when it
    // is the result; otherwise it was a "#;" datum, which is dropped. Kept out of line, so
    // that `complete`, run for every value, stays small enough to be inlined.
    [[gnu::noinline]] bool complete_top(V&& v, int64_t next) {
        // The position is recorded for a dropped datum as well as for a result.
        set_pos(next);
        if (contexts_.empty()) {
            result_.emplace(std::move(v));
            return true;
        }
        // The ending context is a "#;" one, since no value is completed inside a block comment.
        // One value ends one context: in "#;#;a b c" a ends the inner, b the outer, and c is the
        // result.
        end_context();
        state_ = pstate::parse;
        return false;
    }

    // Adds a value to the innermost open list, or completes it (see complete_top). Inlined:
    // the call cost as much as the push.
    [[gnu::always_inline]] bool complete(V&& v, int64_t next) {
        if (!no_list_open()) [[likely]] {
            values_.push_back(std::move(v));
            return false;
        }
        return complete_top(std::move(v), next);
    }

    void begin_context(bool is_block) {
        // If a chunk ended right after the "#", that byte was saved as the start of an atom and
        // must not leak into the next one.
        buf_.clear();
        if constexpr (annot) {
            // The "#" pushed a start as if it began an atom; the comment takes it back.
            assert(!positions_.empty());
            positions_.pop_back();
        }
        // The old floor is saved before it is raised, which lets contexts nest. Depth starts at 1
        // for the "#|" just read and has no role for a datum.
        contexts_.push_back({is_block, floor_, 1});
        floor_ = list_starts_.size();
    }
    void end_context() {
        buf_.clear();
        floor_ = contexts_.back().saved_floor;
        contexts_.pop_back();
    }

    outcome parsed() {
        // The optional is reset so that it is empty again once the result has left the machine.
        V v = std::move(*result_);
        result_.reset();
        return Parse_outcome::Parsed<V>{std::move(v), *pos_};
    }

    outcome stop(const unsigned char* s, int64_t end) {
        // The chunk's bytes are not kept after this call, so the unfinished part of an atom is
        // copied. With "ab" in one chunk and "c " in the next, "ab" waits here and make_atom
        // appends "c".
        if (uses_pending_range(state_)) {
            buf_.append(reinterpret_cast<const char*>(s) + atom_start_,
                        static_cast<size_t>(end - atom_start_));
        }
        // Stores the column reached, from which run works out the line start in the next chunk's
        // indices.
        sync(end);
        Parse_phase::t phase;
        // The phase is chosen before the machine is moved below, as the move empties the
        // containers tested here.
        if (!contexts_.empty() && !contexts_.front().is_block) {
            phase = Parse_phase::t::Parsing_sexp_comment;
            // Atom text inside a dropped datum is not needed; the state alone is enough to find
            // where the atom ends.
            buf_.clear();
        } else if (!contexts_.empty() && is_quote_state(state_)) {
            phase = Parse_phase::t::Parsing_block_comment;
            buf_.clear();
        } else if (!buf_.empty()) {
            // An unquoted atom that reaches the end of the input stops here too, since more bytes
            // could extend it: "abc" needs more, while "abc " is parsed, with the position left on
            // the blank.
            phase = Parse_phase::t::Parsing_atom;
        } else if (no_list_open()) {
            phase = Parse_phase::t::Parsing_whitespace;
        } else {
            phase = Parse_phase::t::Parsing_list;
        }
        // The thread's machine will serve the next parse, so its state moves to the heap. The
        // moved-to machine has thread_owned_ false, and later stops just share it again. The move
        // copies generation_, so the number read below is the one the new machine holds.
        std::shared_ptr<parse_machine> owner =
            thread_owned_ ? std::make_shared<parse_machine>(std::move(*this))
                          : this->shared_from_this();
        return Parse_outcome::Needs_more<V>{
            phase, Parse_outcome::continuation<V>(std::move(owner), generation_)};
    }

    outcome run(const unsigned char* s, int64_t i, const int64_t end);

    Parse_pos::t own_;
    // Either own_ or the caller's record; the move constructor redirects it when it pointed to the
    // old machine's own_.
    Parse_pos::t* pos_ = &own_;
    bool thread_owned_ = false;
    pstate state_ = pstate::parse;
    uint64_t generation_ = 0;
    int64_t line_start_ = 0;
    int64_t atom_start_ = 0;
    // Members rather than locals, because a numeric escape may be split between chunks. esc_left_
    // counts the digits still to come.
    int esc_value_ = 0;
    int esc_left_ = 0;
    size_t floor_ = 0;
    std::string buf_;
    std::vector<V> values_;
    std::vector<size_t> list_starts_;
    std::vector<context> contexts_;
    std::vector<Annotated::pos> positions_;  // annotating parser only
    // Filled only between complete_top and the call to parsed that follows it.
    std::optional<V> result_;
};

template <typename V>
typename parse_machine<V>::outcome parse_machine<V>::run(const unsigned char* s, int64_t i,
                                                         const int64_t end) {
    // Indices restart with each chunk, so the line start is rebuilt from the saved column and may
    // be negative: column 7 at index 0 gives -7, and byte 0 again has column 7.
    line_start_ = i - pos_->text_char;
    // The part of an atom from an earlier chunk is already in buf_, so the pending range restarts
    // at this chunk's first byte.
    atom_start_ = i;
    for (;;) {
        switch (state_) {
        case pstate::parse:
            while (i < end) {
                const unsigned char c = s[i];
                switch (c) {
                case ' ':
                case '\t':
                case '\f':
                    ++i;
                    continue;
                case '\n':
                    ++i;
                    newline_at(i);
                    continue;
                case '\r':
                    ++i;
                    state_ = pstate::parse_nl;
                    goto next_state;
                case '(':
                    if constexpr (annot) {
                        positions_.push_back(mk(i));
                    }
                    ++i;
                    // The elements will begin at the current top of the value stack. Nothing is
                    // pushed for the list itself until it closes.
                    list_starts_.push_back(values_.size());
                    continue;
                case ')': {
                    // Must come before make_list, which would otherwise pop a list below the floor
                    // or read an empty stack. (a #;) fails here: the datum is missing, and the
                    // outer list does not count as open.
                    if (no_list_open()) {
                        unexpected("parse", c, i);
                    }
                    V v = make_list(i);
                    ++i;
                    if (complete(std::move(v), i)) {
                        return parsed();
                    }
                    continue;
                }
                case '"':
                    if constexpr (annot) {
                        positions_.push_back(mk1(i));
                    }
                    ++i;
                    // The text begins after the quote, so the quote never enters the atom.
                    atom_start_ = i;
                    state_ = pstate::parse_quoted;
                    goto next_state;
                case ';':
                    ++i;
                    state_ = pstate::parse_comment;
                    goto next_state;
                case '#':
                case '|':
                    if constexpr (annot) {
                        positions_.push_back(mk(i));
                    }
                    // The byte itself is included in the pending range, since it belongs to an
                    // atom unless the next byte makes it a comment mark.
                    atom_start_ = i;
                    ++i;
                    state_ =
                        c == '#' ? pstate::maybe_parse_comment : pstate::maybe_parse_close_comment;
                    goto next_state;
                default:
                    if constexpr (annot) {
                        positions_.push_back(mk(i));
                    }
                    atom_start_ = i;
                    ++i;
                    if constexpr (!annot) {
                        // An atom ended by a delimiter within this chunk is read here, and
                        // this loop reads the delimiter, as the atom's state would.
                        while (i < end && classes.atom[s[i]] == 0) {
                            ++i;
                        }
                        // At the end of the chunk, or at a "#" or "|", the atom is not settled
                        // yet. parse_atom then carries on from i, with atom_start_ still at the
                        // first byte.
                        if (i < end && classes.atom[s[i]] == 1) {
                            if (complete(make_atom(s, i), i)) {
                                return parsed();
                            }
                            continue;
                        }
                    }
                    state_ = pstate::parse_atom;
                    goto next_state;
                }
            }
            return stop(s, end);

        case pstate::parse_nl:
            if (i == end) {
                return stop(s, end);
            }
            // Outside strings and block comments a carriage return must be followed by a newline.
            // The line is counted at the newline alone, so the pair counts once.
            if (s[i] != '\n') {
                unexpected("parse_nl", s[i], i);
            }
            ++i;
            newline_at(i);
            state_ = pstate::parse;
            break;

        case pstate::parse_comment:
            while (i < end) {
                const unsigned char c = s[i];
                ++i;
                if (c == '\n') {
                    newline_at(i);
                    // The goto is needed to leave the loop for the next dispatch: a plain break
                    // would end only the while and reach the stop below.
                    state_ = pstate::parse;
                    goto next_state;
                }
                if (c == '\r') {
                    state_ = pstate::parse_nl;
                    goto next_state;
                }
            }
            return stop(s, end);

        case pstate::maybe_parse_comment:
            if (i == end) {
                return stop(s, end);
            }
            if (s[i] == ';') {
                begin_context(false);
                ++i;
                state_ = pstate::parse;
            } else if (s[i] == '|') {
                begin_context(true);
                ++i;
                state_ = pstate::parse_block_depth;
            } else {
                // The byte is not consumed, so parse_atom judges it by its class. In "##|" the
                // second "#" is thus still checked against the "|".
                state_ = pstate::parse_atom;
            }
            break;

        case pstate::maybe_parse_close_comment:
            if (i == end) {
                return stop(s, end);
            }
            // "|#" with no block comment open is an error; a "|" followed by anything else starts
            // an ordinary atom.
            if (s[i] == '#') {
                fail("maybe_parse_close_comment", "end of block comment without start", i);
            }
            state_ = pstate::parse_atom;
            break;

        case pstate::maybe_parse_bad_atom_hash:
        case pstate::maybe_parse_bad_atom_pipe:
            if (i == end) {
                return stop(s, end);
            }
            // These two states are reached only when the "#" or "|" was the last byte of a chunk.
            // Within a chunk parse_atom makes the same test itself, and both ways must reject the
            // same inputs.
            if (state_ == pstate::maybe_parse_bad_atom_hash && s[i] == '|') {
                fail("maybe_parse_bad_atom_hash", "illegal start of block comment in unquoted atom",
                     i);
            }
            if (state_ == pstate::maybe_parse_bad_atom_pipe && s[i] == '#') {
                fail("maybe_parse_bad_atom_pipe", "illegal end of block comment in unquoted atom",
                     i);
            }
            state_ = pstate::parse_atom;
            break;

        case pstate::parse_atom: {
            while (i < end) {
                const unsigned char c = s[i];
                const unsigned char cls = classes.atom[c];
                if (cls == 0) {
                    ++i;
                    continue;
                }
                if (cls == 2) {
                    ++i;
                    if (i == end) {
                        state_ = c == '#' ? pstate::maybe_parse_bad_atom_hash
                                          : pstate::maybe_parse_bad_atom_pipe;
                        return stop(s, end);
                    }
                    if (c == '#' && s[i] == '|') {
                        fail("maybe_parse_bad_atom_hash",
                             "illegal start of block comment in unquoted atom", i);
                    }
                    if (c == '|' && s[i] == '#') {
                        fail("maybe_parse_bad_atom_pipe",
                             "illegal end of block comment in unquoted atom", i);
                    }
                    // The byte after "#" or "|" was looked at but not consumed, so it is
                    // classified afresh. This finds the "|#" in "a||#", where the first "|" is
                    // harmless.
                    continue;
                }
                // A delimiter completes the atom.
                V v = make_atom(s, i);
                if (no_list_open()) {
                    // The delimiter stays unread, so after a result the position points at it, and
                    // in "a(b)" the next parse can begin at the parenthesis.
                    if (complete_top(std::move(v), i)) {
                        return parsed();
                    }
                    goto next_state;  // a dropped datum: the delimiter is read again
                }
                // A list is open here, so the atom is an element and the delimiter can be handled
                // at once, without another pass through the parse state.
                values_.push_back(std::move(v));
                switch (c) {
                case '\n':
                    ++i;
                    newline_at(i);
                    state_ = pstate::parse;
                    break;
                case '\r':
                    ++i;
                    state_ = pstate::parse_nl;
                    break;
                case '"':
                    ++i;
                    if constexpr (annot) {
                        positions_.push_back(mk(i));
                    }
                    atom_start_ = i;
                    state_ = pstate::parse_quoted;
                    break;
                case ';':
                    ++i;
                    state_ = pstate::parse_comment;
                    break;
                case '(':
                    if constexpr (annot) {
                        positions_.push_back(mk(i));
                    }
                    ++i;
                    list_starts_.push_back(values_.size());
                    state_ = pstate::parse;
                    break;
                case ')': {
                    // No check for an open list is needed: no_list_open was false above, and
                    // pushing the atom did not change that.
                    V l = make_list(i);
                    ++i;
                    state_ = pstate::parse;
                    if (complete(std::move(l), i)) {
                        return parsed();
                    }
                    break;
                }
                default:  // a blank
                    ++i;
                    state_ = pstate::parse;
                    break;
                }
                goto next_state;
            }
            return stop(s, end);
        }

        case pstate::parse_quoted:
            while (i < end) {
                const unsigned char c = s[i];
                if (c == '"') {
                    if (in_block()) {
                        // A string inside a block comment: its text is thrown away.
                        if constexpr (annot) {
                            // Takes back the start pushed at the opening quote; no value will use
                            // it.
                            pop_range(i);
                        }
                        buf_.clear();
                        ++i;
                        set_pos(i);
                        state_ = pstate::parse_block_depth;
                        goto next_state;
                    }
                    V v = make_atom(s, i);
                    ++i;
                    state_ = pstate::parse;
                    if (complete(std::move(v), i)) {
                        return parsed();
                    }
                    goto next_state;
                }
                if (c == '\\') {
                    // Saves the plain text before the backslash. The escape's own bytes are never
                    // copied; parse_escaped appends what they stand for and restarts the range
                    // after them.
                    buf_.append(reinterpret_cast<const char*>(s) + atom_start_,
                                static_cast<size_t>(i - atom_start_));
                    ++i;
                    state_ = pstate::parse_escaped;
                    goto next_state;
                }
                ++i;
                // A raw newline is part of the string's text, but it still has to advance the line
                // count.
                if (c == '\n') {
                    newline_at(i);
                }
            }
            return stop(s, end);

        case pstate::parse_escaped: {
            if (i == end) {
                return stop(s, end);
            }
            const unsigned char c = s[i];
            ++i;
            state_ = pstate::parse_quoted;
            switch (c) {
            case 'n':
                buf_.push_back('\n');
                break;
            case 't':
                buf_.push_back('\t');
                break;
            case 'b':
                buf_.push_back('\b');
                break;
            case 'r':
                buf_.push_back('\r');
                break;
            case '\\':
            case '"':
            case '\'':
                buf_.push_back(static_cast<char>(c));
                break;
            case 'x':
                esc_value_ = 0;
                esc_left_ = 2;
                state_ = pstate::parse_hex;
                break;
            case '\n':
                // A backslash at the end of a line joins it to the next: neither the newline nor
                // the blanks and tabs that follow enter the text.
                newline_at(i);
                state_ = pstate::parse_skip_ws;
                break;
            case '\r':
                state_ = pstate::parse_skip_ws_nl;
                break;
            default:
                if (c >= '0' && c <= '9') {
                    // The first digit is already read, so exactly two more must follow: a decimal
                    // escape has three digits.
                    esc_value_ = c - '0';
                    esc_left_ = 2;
                    state_ = pstate::parse_dec;
                } else {
                    // An unknown escape is not an error: the backslash is kept, so \q gives two
                    // bytes.
                    buf_.push_back('\\');
                    buf_.push_back(static_cast<char>(c));
                }
                break;
            }
            // The pending range restarts after the escape character; left where it was, it would
            // bring the raw backslash into the text.
            atom_start_ = i;
            break;
        }

        case pstate::parse_skip_ws:
            while (i < end && (s[i] == ' ' || s[i] == '\t')) {
                ++i;
            }
            if (i == end) {
                return stop(s, end);
            }
            // The blanks just skipped are left out by moving the start past them.
            atom_start_ = i;
            state_ = pstate::parse_quoted;
            break;

        case pstate::parse_skip_ws_nl:
            if (i == end) {
                return stop(s, end);
            }
            if (s[i] == '\n') {
                ++i;
                newline_at(i);
                state_ = pstate::parse_skip_ws;
            } else {
                // A carriage return without a newline after it is no line join: the carriage
                // return is kept, and the current byte is read as ordinary text.
                buf_.push_back('\r');
                atom_start_ = i;
                state_ = pstate::parse_quoted;
            }
            break;

        case pstate::parse_dec:
            while (i < end) {
                const unsigned char c = s[i];
                if (c < '0' || c > '9') {
                    unexpected("parse_dec", c, i);
                }
                esc_value_ = esc_value_ * 10 + (c - '0');
                if (--esc_left_ == 0) {
                    // Three digits can reach 999, but a byte holds at most 255. For \065 the value
                    // runs 0, 6, 65 and gives "A"; \256 fails.
                    if (esc_value_ > 255) {
                        fail("parse_dec", "illegal decimal escape: \\" + std::to_string(esc_value_),
                             i);
                    }
                    buf_.push_back(static_cast<char>(esc_value_));
                    ++i;
                    atom_start_ = i;
                    state_ = pstate::parse_quoted;
                    goto next_state;
                }
                ++i;
            }
            return stop(s, end);

        case pstate::parse_hex:
            while (i < end) {
                const unsigned char c = s[i];
                int digit;
                if (c >= '0' && c <= '9') {
                    digit = c - '0';
                } else if (c >= 'a' && c <= 'f') {
                    digit = c - 'a' + 10;
                } else if (c >= 'A' && c <= 'F') {
                    digit = c - 'A' + 10;
                } else {
                    // Does not return, so `digit` is set whenever the line below runs. For \x41
                    // the value goes from 4 to 4 * 16 + 1 = 65.
                    unexpected("parse_hex", c, i);
                }
                esc_value_ = esc_value_ * 16 + digit;
                ++i;
                if (--esc_left_ == 0) {
                    buf_.push_back(static_cast<char>(esc_value_));
                    atom_start_ = i;
                    state_ = pstate::parse_quoted;
                    goto next_state;
                }
            }
            return stop(s, end);

        case pstate::parse_block_depth:
            while (i < end) {
                const unsigned char c = s[i];
                // Strings are read as strings even in a block comment, so a "|#" between quotes
                // does not close it. Their escapes are checked too, and a bad one raises an error.
                if (c == '"') {
                    if constexpr (annot) {
                        positions_.push_back(mk1(i));
                    }
                    ++i;
                    atom_start_ = i;
                    state_ = pstate::parse_quoted;
                    goto next_state;
                }
                ++i;
                if (c == '\n') {
                    newline_at(i);
                } else if (c == '|') {
                    state_ = pstate::parse_close_block;
                    goto next_state;
                } else if (c == '#') {
                    state_ = pstate::parse_open_block;
                    goto next_state;
                }
            }
            return stop(s, end);

        case pstate::parse_open_block:
            if (i == end) {
                return stop(s, end);
            }
            if (s[i] == '|') {
                ++i;
                // Block comments nest: in "#| #| |# |#" the depth goes 1, 2, 1, 0, and only the
                // last mark ends the comment.
                ++contexts_.back().depth;
            }
            // A byte other than "|" is left unread, because it may itself begin a mark, as the
            // second "#" of "##|" does.
            state_ = pstate::parse_block_depth;
            break;

        case pstate::parse_close_block:
            if (i == end) {
                return stop(s, end);
            }
            if (s[i] == '#') {
                ++i;
                if (--contexts_.back().depth == 0) {
                    // Restores the floor from before the comment, so parsing continues in the
                    // list, if any, that was open when it began.
                    end_context();
                    state_ = pstate::parse;
                    break;
                }
            }
            // Reached by "|" without "#", the byte staying unread so that "||#" still closes, and
            // by a "|#" that closed only an inner comment.
            state_ = pstate::parse_block_depth;
            break;
        }
    next_state:;
    }
}

// Entry points shared by the parsers over strings and byte buffers.
template <typename V>
Parse_outcome::t<V> start_parse(const unsigned char* s, int64_t size, const parse_options& o) {
    parse_machine<V>& m = parse_machine<V>::of_thread(o.parse_pos);
    // The destructor runs after the outcome has been built and also when an exception passes
    // through, so the thread's next parse finds the stacks empty in each case.
    struct cleared {
        parse_machine<V>& m;
        ~cleared() { m.clear(); }
    } guard{m};
    return m.start(s, size, o.len);
}

}  // namespace parenlib::Sexp::detail

namespace parenlib::Sexp::Parse_outcome {

template <typename V>
t<V> continuation<V>::operator()(int64_t pos, int64_t len, std::string_view chunk) const {
    // pos and len select the part of the chunk to read and are checked against its size. The
    // operator is const, yet it advances the shared machine and thereby uses up this continuation
    // and its copies.
    return machine_->resume(generation_, reinterpret_cast<const unsigned char*>(chunk.data()),
                            static_cast<int64_t>(chunk.size()), pos, len);
}

template <typename V>
t<V> continuation<V>::operator()(int64_t pos, int64_t len, const Bigstring::t& chunk) const {
    return machine_->resume(generation_, chunk.data(), chunk.length(), pos, len);
}

template <typename V>
bool continuation<V>::in_comment() const noexcept {
    // Answers from the machine as it is now: once the continuation has been resumed, this no
    // longer describes the stop that created it.
    return machine_->in_comment();
}

}  // namespace parenlib::Sexp::Parse_outcome
