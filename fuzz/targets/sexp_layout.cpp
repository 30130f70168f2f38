// The layout-keeping reader: it reads what the plain second reader reads, or fails with the
// same message, and forgetting the layout gives the plain values; every absolute position
// points at the bytes of its element; the other entries agree with `sexps`; and what it reads
// renders back to text that reads again as the same elements and comments, and that renders
// again unchanged.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/layout/lex_buffer.hpp"
#include "base/sexp/layout/pre_sexp.hpp"
#include "base/sexp/layout/sexp_with_layout.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;
namespace Layout = parenlib::Sexp_with_layout;
namespace Lex_buffer = parenlib::Lex_buffer;
using sexp_layout_items = std::vector<Layout::t_or_comment>;

// What a reader made of the input: its result, or the failure's message.
template <typename R>
using sexp_layout_read = std::variant<R, std::string>;

template <typename F>
auto sexp_layout_run(std::string_view input, F read)
    -> sexp_layout_read<decltype(read(std::declval<const Layout::Parser::lexer&>(),
                                      std::declval<Lex_buffer::t&>()))> {
    try {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        return read(Layout::Lexer::main(), lb);
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
}

sexp_layout_read<sexp_layout_items> sexp_layout_sexps(std::string_view input) {
    return sexp_layout_run(input, [](const Layout::Parser::lexer& lx, Lex_buffer::t& lb) {
        return Layout::Parser::sexps(lx, lb);
    });
}

// The display forms of the items, one per line.
std::string sexp_layout_display(const sexp_layout_items& items) {
    std::string out;
    for (const Layout::t_or_comment& x : items) {
        out += Sexp::to_string_mach(Layout::of_t_or_comment(x)) + "\n";
    }
    return out;
}

// Where each line of the input starts, lines ending at line feeds as the lexer counts them.
struct sexp_layout_lines {
    explicit sexp_layout_lines(std::string_view in) : input(in) {
        starts.push_back(0);
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '\n') {
                starts.push_back(i + 1);
            }
        }
    }
    // The offset of a position (line from 1, column from 1); none when the input has no such
    // place.
    std::optional<std::size_t> offset(const parenlib::Src_pos::t& p) const {
        if (p.line < 1 || p.line > static_cast<int64_t>(starts.size()) || p.column < 1) {
            return std::nullopt;
        }
        const std::size_t line = static_cast<std::size_t>(p.line);
        const std::size_t end = line < starts.size() ? starts[line] - 1 : input.size();
        const std::size_t i = starts[line - 1] + static_cast<std::size_t>(p.column - 1);
        return i < end ? std::optional(i) : std::nullopt;
    }
    std::string_view input;
    std::vector<std::size_t> starts;
};

// A step of a walk over layout values: a node to visit, or text to add to the shape.
using sexp_layout_step = std::variant<const Layout::t*, const Layout::comment*, std::string_view>;

// The elements and comments of `items` in order, without their positions, atoms by their text
// rather than their written form; walked with an explicit stack, as values nest as deep as
// their input. With `input`, the items carry absolute positions, and each must point at the
// bytes its element begins with.
std::string sexp_layout_shape(const sexp_layout_items& items,
                              const sexp_layout_lines* input = nullptr) {
    std::vector<sexp_layout_step> stack;
    auto push_item = [&](const Layout::t_or_comment& x) {
        if (const auto* s = std::get_if<Layout::Sexp>(&x)) {
            stack.push_back(&s->value);
        } else {
            stack.push_back(&std::get<Layout::Comment>(x).value);
        }
    };
    auto at = [&](const parenlib::Src_pos::t& p, std::string_view bytes) {
        if (input == nullptr) {
            return;
        }
        const std::optional<std::size_t> i = input->offset(p);
        fuzz::require(i && input->input.substr(*i, bytes.size()) == bytes,
                      "a position points at its element");
    };
    std::for_each(items.rbegin(), items.rend(), push_item);
    std::string shape;
    while (!stack.empty()) {
        const sexp_layout_step s = stack.back();
        stack.pop_back();
        if (const auto* text = std::get_if<std::string_view>(&s)) {
            shape += *text;
        } else if (const auto* t = std::get_if<const Layout::t*>(&s)) {
            if (const auto* a = std::get_if<Layout::Atom>(*t)) {
                shape += "A" + std::to_string(a->text.size()) + ":" + a->text;
                at(a->pos, a->escaped ? *a->escaped : a->text);
                continue;
            }
            const auto& l = std::get<Layout::List>(**t);
            at(l.start, "(");
            at(l.end, ")");
            shape += "(";
            stack.push_back(std::string_view(")"));
            std::for_each(l.items.rbegin(), l.items.rend(), push_item);
        } else {
            const Layout::comment& c = *std::get<const Layout::comment*>(s);
            if (const auto* p = std::get_if<Layout::Plain_comment>(&c)) {
                shape += "C" + std::to_string(p->text.size()) + ":" + p->text;
                at(p->pos, p->text);
                continue;
            }
            const auto& sc = std::get<Layout::Sexp_comment>(c);
            at(sc.pos, "#;");
            shape += "#;[";
            stack.push_back(std::string_view("]"));
            stack.push_back(&sc.value);
            for (auto it = sc.comments.rbegin(); it != sc.comments.rend(); ++it) {
                stack.push_back(&*it);
            }
        }
    }
    return shape;
}

// The items written back in one run.
std::string sexp_layout_render(const sexp_layout_items& items) {
    Layout::Render::t<std::monostate> m = Layout::Render::return_(std::monostate{});
    for (const Layout::t_or_comment& x : items) {
        m = Layout::Render::bind(
            m, [next = Layout::Render::render(x)](std::monostate) { return next; });
    }
    std::string out;
    Layout::Render::run([&](char c) { out.push_back(c); }, m);
    return out;
}

// The single-item entries, called until the end, read the items of `sexps`.
sexp_layout_items sexp_layout_one_by_one(const Layout::Parser::lexer& lx, Lex_buffer::t& lb) {
    sexp_layout_items items;
    while (std::optional<Layout::t_or_comment> x = Layout::Parser::sexp_opt(lx, lb)) {
        items.push_back(std::move(*x));
    }
    return items;
}

void sexp_layout_check_entries(std::string_view input, const sexp_layout_items& items) {
    const std::string display = sexp_layout_display(items);
    const sexp_layout_lines lines(input);
    const auto abs = sexp_layout_run(input, [](const Layout::Parser::lexer& lx, Lex_buffer::t& lb) {
        return Layout::Parser::sexps_abs(lx, lb);
    });
    const auto* abs_items = std::get_if<sexp_layout_items>(&abs);
    fuzz::require(abs_items != nullptr, "sexps_abs reads what sexps reads");
    fuzz::require(sexp_layout_shape(*abs_items, &lines) == sexp_layout_shape(items),
                  "sexps_abs reads what sexps reads");
    fuzz::require(sexp_layout_display(parenlib::Type_with_layout::map(
                      *abs_items, parenlib::Type_with_layout::to_relative)) == display,
                  "the absolute items in the relative scheme are the relative items");
    const auto rev = sexp_layout_run(input, [](const Layout::Parser::lexer& lx, Lex_buffer::t& lb) {
        sexp_layout_items xs = Layout::Parser::rev_sexps(lx, lb);
        std::reverse(xs.begin(), xs.end());
        return xs;
    });
    fuzz::require(std::holds_alternative<sexp_layout_items>(rev) &&
                      sexp_layout_display(std::get<sexp_layout_items>(rev)) == display,
                  "rev_sexps reads the items of sexps, last first");
    const auto one_by_one = sexp_layout_run(input, sexp_layout_one_by_one);
    fuzz::require(std::holds_alternative<sexp_layout_items>(one_by_one) &&
                      sexp_layout_display(std::get<sexp_layout_items>(one_by_one)) == display,
                  "sexp_opt reads the items of sexps one by one");
}

void sexp_layout_check_render(const sexp_layout_items& items) {
    const std::string rendered = sexp_layout_render(items);
    // A line of atoms that each widen when quoted moves every later atom down a line at its
    // own column, so the text grows with the square of the line; such a text is not re-read.
    constexpr std::size_t reread_limit = std::size_t{1} << 20;
    if (rendered.size() > reread_limit) {
        return;
    }
    const sexp_layout_read<sexp_layout_items> again = sexp_layout_sexps(rendered);
    const auto* again_items = std::get_if<sexp_layout_items>(&again);
    fuzz::require(again_items != nullptr, "rendered text reads again");
    fuzz::require(sexp_layout_shape(*again_items) == sexp_layout_shape(items),
                  "rendered text reads as the same elements and comments");
    fuzz::require(sexp_layout_render(*again_items) == rendered,
                  "rendered text renders again unchanged");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sexp_layout) {
    const sexp_layout_read<sexp_layout_items> read = sexp_layout_sexps(input);
    sexp_layout_read<std::vector<Sexp::t>> plain;
    try {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        plain = parenlib::Pre_sexp::scan_sexps(lb);
    } catch (const parenlib::Failure& e) {
        plain = e.message();
    }
    if (const auto* failure = std::get_if<std::string>(&read)) {
        const auto* plain_failure = std::get_if<std::string>(&plain);
        fuzz::require(plain_failure != nullptr && *plain_failure == *failure,
                      "the layout reader fails as the plain reader does");
        return;
    }
    const sexp_layout_items& items = std::get<sexp_layout_items>(read);
    const auto* values = std::get_if<std::vector<Sexp::t>>(&plain);
    fuzz::require(values != nullptr && Layout::Forget::t_or_comments(items) == *values,
                  "forgetting the layout gives the plain reader's values");
    sexp_layout_check_entries(input, items);
    sexp_layout_check_render(items);
}
