#include "domain/control/wire.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <tuple>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace tolvar::Wire {

using sexp = parenlib::Sexp::t;

namespace Unpack_stack {

// The elements of an open list that one call finished, in wire order, after those finished
// before it.
struct run {
    std::vector<sexp> elements;
    std::shared_ptr<run> earlier;  // never changed once shared

    run(std::vector<sexp> e, std::shared_ptr<run> before)
        : elements(std::move(e)), earlier(std::move(before)) {}
    run(const run&) = delete;
    run& operator=(const run&) = delete;
    ~run() {
        // A list that arrived one element per call has a run per element: unlink the ones only
        // this run holds one by one.
        std::shared_ptr<run> p = std::move(earlier);
        while (p != nullptr && p.use_count() == 1) {
            p = std::move(p->earlier);
        }
    }
};

struct frame {
    int64_t count;
    std::shared_ptr<run> finished;  // the latest run; null when nothing is finished
    Unpack_stack::t stack;
};

struct frames {
    static t push(int64_t count, std::shared_ptr<run> finished, t stack) {
        t s;
        s.frame_ = std::make_shared<frame>(frame{count, std::move(finished), std::move(stack)});
        return s;
    }
    static const std::shared_ptr<run>& finished(const t& s) { return s.frame_->finished; }
    static bool same_runs(const t& a, const t& b) {
        return a.frame_->finished == b.frame_->finished;
    }
};

t::~t() {
    // Unlink the levels only this handle holds one by one, so a deep stack's destruction does
    // not recurse through the frames' own handles.
    std::shared_ptr<frame> p = std::move(frame_);
    while (p != nullptr && p.use_count() == 1) {
        p = std::move(p->stack.frame_);
    }
}

int64_t t::count() const noexcept {
    return frame_->count;
}
std::vector<parenlib::Sexp::t> t::accumulated() const {
    std::vector<sexp> out;
    for (const run* r = frame_->finished.get(); r != nullptr; r = r->earlier.get()) {
        out.insert(out.end(), r->elements.rbegin(), r->elements.rend());
    }
    return out;
}
const t& t::stack() const noexcept {
    return frame_->stack;
}

t unpack_sexps(int64_t count, std::vector<parenlib::Sexp::t> accumulated, t stack) {
    std::shared_ptr<run> finished;
    if (!accumulated.empty()) {
        std::reverse(accumulated.begin(), accumulated.end());
        finished = std::make_shared<run>(std::move(accumulated), nullptr);
    }
    return frames::push(count, std::move(finished), std::move(stack));
}

bool operator==(const t& a, const t& b) {
    const t* x = &a;
    const t* y = &b;
    for (;;) {
        if (x->frame_ == y->frame_) {
            return true;
        }
        if (x->is_done() || y->is_done() || x->count() != y->count() ||
            (!frames::same_runs(*x, *y) && x->accumulated() != y->accumulated())) {
            return false;
        }
        x = &x->stack();
        y = &y->stack();
    }
}

parenlib::Sexp::t sexp_of_t(const t& s) {
    std::vector<const t*> levels;
    for (const t* l = &s; !l->is_done(); l = &l->stack()) {
        levels.push_back(l);
    }
    // Built from the innermost level outwards, so a deep stack needs no deep call.
    parenlib::Sexp::t out = parenlib::Sexp::atom("Done");
    static const parenlib::Sexp::t tag = parenlib::Sexp::atom("Unpack_sexps");
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        out = parenlib::Sexp::list({tag, parenlib::Conv::sexp_of_int((*it)->count()),
                                    parenlib::Sexp::list((*it)->accumulated()), std::move(out)});
    }
    return out;
}

}  // namespace Unpack_stack

namespace detail {
thread_local int64_t carried = 0;
int64_t carried_elements() {
    return carried;
}
uint32_t length_field(uint64_t n) {
    if (n > UINT32_MAX) {
        plinth::Error::failwiths("Wire: length does not fit the 4-byte field",
                                 static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)),
                                 parenlib::Conv::sexp_of_int64);
    }
    return static_cast<uint32_t>(n);
}
}  // namespace detail

namespace {

// Siblings still to visit: the rest of a list's elements.
struct wire_walk_level {
    const sexp* next;
    const sexp* end;
};

// Calls on_atom(node) or on_list(node) for every node in depth-first order. The explicit
// stack holds only lists with elements left after the one being descended into, so a chain
// of one-element lists costs no stack at all.
template <typename A, typename L>
void wire_walk(const sexp& s, A&& on_atom, L&& on_list) {
    // Reused across calls on a thread: the callbacks never walk again themselves.
    thread_local std::vector<wire_walk_level> levels;
    levels.clear();
    const sexp* next = &s;
    const sexp* end = next + 1;
    for (;;) {
        while (next != end) {
            const sexp& node = *next++;
            if (node.is_atom()) {
                on_atom(node);
                continue;
            }
            const parenlib::Sexp::elements& items = node.items();
            on_list(node);
            if (items.empty()) {
                continue;
            }
            if (next != end) {
                levels.push_back({next, end});
            }
            next = items.begin();
            end = items.end();
        }
        if (levels.empty()) {
            return;
        }
        next = levels.back().next;
        end = levels.back().end;
        levels.pop_back();
    }
}

// Copies an atom's bytes. Atoms are mostly a few bytes long: two overlapping fixed-size
// copies cost less than a call.
inline void wire_copy(unsigned char* dst, const char* src, uint32_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (uint32_t i = 0; i < n; ++i) {
            dst[i] = static_cast<unsigned char>(src[i]);
        }
    } else {
        std::memcpy(dst, src, n);
    }
}

inline void wire_header(unsigned char* at, unsigned char tag, uint32_t n) {
    at[0] = tag;
    wirepack::Encoding::store_be<4>(at + 1, n);
}

// The length field of a node, refusing what does not fit; the check stays inline, its error
// out of line.
inline uint32_t wire_length(uint64_t n) {
    if (n > UINT32_MAX) [[unlikely]] {
        return detail::length_field(n);
    }
    return static_cast<uint32_t>(n);
}

// A list open in the unpacker: the elements still to come (counting the one being read), where
// this call's finished elements start on the value stack, and, for a level of the saved stack,
// the runs that earlier calls finished.
struct wire_open_list {
    int64_t count;
    std::size_t first;
    std::shared_ptr<Unpack_stack::run> earlier;
};

// The open lists as levels on top of `base`; each level that finished elements in this call
// gains one run of them.
Wire::Unpack_stack::t wire_save(std::vector<wire_open_list>& open, std::vector<sexp>& values,
                                const Wire::Unpack_stack::t& base) {
    Wire::Unpack_stack::t s = base;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const std::size_t end = i + 1 < open.size() ? open[i + 1].first : values.size();
        std::shared_ptr<Unpack_stack::run> finished = std::move(open[i].earlier);
        if (end > open[i].first) {
            detail::carried += static_cast<int64_t>(end - open[i].first);
            const auto from = values.begin() + static_cast<std::ptrdiff_t>(open[i].first);
            const auto to = values.begin() + static_cast<std::ptrdiff_t>(end);
            finished = std::make_shared<Unpack_stack::run>(
                std::vector<sexp>(std::make_move_iterator(from), std::make_move_iterator(to)),
                std::move(finished));
        }
        s = Unpack_stack::frames::push(open[i].count, std::move(finished), std::move(s));
    }
    return s;
}

// Puts the elements that earlier calls finished for `top` in front of this call's, in wire
// order: each is taken back once, when its list closes.
void wire_restore(const wire_open_list& top, std::vector<sexp>& values) {
    std::size_t m = 0;
    for (const Unpack_stack::run* r = top.earlier.get(); r != nullptr; r = r->earlier.get()) {
        m += r->elements.size();
    }
    detail::carried += static_cast<int64_t>(m);
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(top.first), m, sexp());
    // The latest run ends where this call's elements begin.
    auto at = values.begin() + static_cast<std::ptrdiff_t>(top.first + m);
    for (const Unpack_stack::run* r = top.earlier.get(); r != nullptr; r = r->earlier.get()) {
        at -= static_cast<std::ptrdiff_t>(r->elements.size());
        std::copy(r->elements.begin(), r->elements.end(), at);
    }
}

// The unpacker's scratch, reused across calls on a thread (nothing it calls unpacks again);
// a large one left by a deep expression is given back.
struct wire_scratch {
    std::vector<wire_open_list> open;
    std::vector<sexp> values;
    void reset() {
        constexpr std::size_t keep = 1 << 16;
        open.clear();
        values.clear();
        if (open.capacity() > keep) {
            open.shrink_to_fit();
        }
        if (values.capacity() > keep) {
            values.shrink_to_fit();
        }
    }
};

thread_local packer wire_thread_packer;

}  // namespace

int64_t detail::num_packed_bytes(const sexp& s) {
    int64_t total = 0;
    wire_walk(
        s, [&](const sexp& atom) { total += 5 + int64_t{wire_length(atom.text().size())}; },
        [&](const sexp& list) {
            wire_length(list.items().size());
            total += 5;
        });
    return total;
}

void detail::blit_to_bigstring(const sexp& s, plinth::Bigstring::t& buf, int64_t pos,
                               int64_t expected_size) {
    const int64_t length = buf.length();
    unsigned char* data = buf.data();
    int64_t p = pos;
    // p only grows, so a start before the buffer fails at the first header.
    const bool starts_inside = pos >= 0;
    auto header = [&](unsigned char tag, uint32_t n) {
        if (!starts_inside || 5 > length - p) {
            throw parenlib::Invalid_argument("index out of bounds");
        }
        wire_header(data + p, tag, n);
        p += 5;
    };
    wire_walk(
        s,
        [&](const sexp& atom) {
            const std::string& text = atom.text();
            const uint32_t n = wire_length(text.size());
            header(0, n);
            if (n > length - p) {
                // Raises Bigstring's own error for the copy that does not fit.
                plinth::Bigstring::blit_string_bigstring(text, buf, {.dst_pos = p});
            }
            wire_copy(data + p, text.data(), n);
            p += n;
        },
        [&](const sexp& list) { header(1, wire_length(list.items().size())); });
    if (p != pos + expected_size) {
        plinth::Error::failwiths("to_string bug", std::make_tuple(s, pos, expected_size, p),
                                 [](const std::tuple<sexp, int64_t, int64_t, int64_t>& v) {
                                     return parenlib::Sexp::list(
                                         {std::get<0>(v),
                                          parenlib::Conv::sexp_of_int(std::get<1>(v)),
                                          parenlib::Conv::sexp_of_int(std::get<2>(v)),
                                          parenlib::Conv::sexp_of_int(std::get<3>(v))});
                                 });
    }
}

packer::packer() : buf_(plinth::Bigstring::create(1)) {}

std::pair<plinth::Bigstring::t, int64_t> packer::operator()(const sexp& s) {
    // One walk both sizes and writes, into the buffer as it is; a node that does not fit is
    // only counted (so is every one after it), and only then is the expression written again
    // into a grown buffer.
    const int64_t length = buf_.length();
    unsigned char* data = buf_.data();
    int64_t m = 0;
    wire_walk(
        s,
        [&](const sexp& atom) {
            const std::string& text = atom.text();
            const uint32_t n = wire_length(text.size());
            if (int64_t{n} + 5 <= length - m) {
                wire_header(data + m, 0, n);
                wire_copy(data + m + 5, text.data(), n);
            }
            m += 5 + int64_t{n};
        },
        [&](const sexp& list) {
            const uint32_t n = wire_length(list.items().size());
            if (5 <= length - m) {
                wire_header(data + m, 1, n);
            }
            m += 5;
        });
    if (m > length) {
        buf_ = plinth::Bigstring::create(std::max(m, 2 * length));
        detail::blit_to_bigstring(s, buf_, 0, m);
    }
    return {buf_, m};
}

plinth::Staged::t<packer> to_bigstring_reuse_buffer() {
    return plinth::Staged::stage(packer());
}

std::string to_string(const sexp& s) {
    auto [buf, m] = wire_thread_packer(s);
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(m));
}

unpack_result<sexp> unpack_sexp(const plinth::Bigstring::t& buf, const unpack_options& o) {
    using plinth::Unpack_one::Invalid_data;
    using plinth::Unpack_one::Not_enough_data;
    using plinth::Unpack_one::Ok;
    const auto [start, len] =
        plinth::Ordered_collection_common::get_pos_len_exn(buf.length(), {o.pos, o.len});
    const int64_t end = start + len;
    const unsigned char* data = buf.data();

    // The saved stack's levels stay as they are; the lists opened by this call live in `open`
    // and their finished elements on `values` until they close, and are saved on top of the
    // remaining levels when the bytes run out.
    thread_local wire_scratch scratch;
    scratch.reset();
    std::vector<wire_open_list>& open = scratch.open;
    std::vector<sexp>& values = scratch.values;
    Unpack_stack::t base = o.stack;
    auto finish = [&](unpack_result<sexp> r) {
        scratch.reset();
        return r;
    };
    auto need_more = [&](int64_t p) -> unpack_result<sexp> {
        return finish(Not_enough_data<Unpack_stack::t>{wire_save(open, values, base), p - start});
    };

    int64_t p = start;
    for (;;) {
        if (end - p < 5) {
            return need_more(p);
        }
        const unsigned char tag = data[p];
        uint32_t n;
        std::memcpy(&n, data + p + 1, 4);
        if constexpr (std::endian::native == std::endian::little) {
            n = __builtin_bswap32(n);
        }
        sexp node;
        if (tag == 1) {
            p += 5;
            if (n > 0) {
                open.push_back({n, values.size(), nullptr});
                continue;
            }
        } else if (tag == 0) {
            if (int64_t{n} > end - p - 5) {
                return need_more(p);
            }
            node = parenlib::Sexp::atom(
                std::string_view(reinterpret_cast<const char*>(data + p + 5), n));
            p += 5 + n;
        } else {
            return finish(Invalid_data{plinth::Error::of_string("invalid sexp tag")});
        }
        // Completion: hand the finished node to the innermost open list, closing the lists it
        // finishes.
        for (;;) {
            if (open.empty()) {
                if (base.is_done()) {
                    return finish(Ok<sexp>{std::move(node), p - start});
                }
                // A level of the saved stack continues here; its finished elements stay in its
                // runs until the list closes.
                open.push_back({base.count(), values.size(), Unpack_stack::frames::finished(base)});
                base = Unpack_stack::t(base.stack());
            }
            wire_open_list& top = open.back();
            values.push_back(std::move(node));
            if (--top.count > 0) {
                break;
            }
            if (top.earlier != nullptr) {
                wire_restore(top, values);
            }
            node = parenlib::Sexp::detail::list_of_moved(values.data() + top.first,
                                                         values.data() + values.size());
            values.resize(top.first);
            open.pop_back();
        }
    }
}

parenlib::Sexp::t of_string(std::string_view s) {
    try {
        const plinth::Bigstring::t buf = plinth::Bigstring::of_string(s);
        unpack_result<sexp> r = unpack_sexp(buf);
        if (auto* ok = std::get_if<plinth::Unpack_one::Ok<sexp>>(&r)) {
            if (ok->n != static_cast<int64_t>(s.size())) {
                plinth::Error::failwiths("extra data", static_cast<int64_t>(s.size()) - ok->n,
                                         parenlib::Conv::sexp_of_int);
            }
            return std::move(ok->value);
        }
        if (std::holds_alternative<plinth::Unpack_one::Not_enough_data<Unpack_stack::t>>(r)) {
            throw parenlib::Failure("not enough data");
        }
        plinth::Error::raise(plinth::Error::tag(std::get<plinth::Unpack_one::Invalid_data>(r).error,
                                                "invalid data"));
    } catch (const std::exception&) {
        plinth::Error::raise(plinth::Error::tag_arg(plinth::Error::of_exn(std::current_exception()),
                                                    "of_string failed", std::string(s),
                                                    parenlib::Conv::sexp_of_string));
    }
}

}  // namespace tolvar::Wire
