#include "base/wirepack/lib/sexp_form.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/wirepack/lib/unsafe_read_c.hpp"

namespace wirepack::Sexp_form {

using parenlib::Sexp::t;

int64_t size(const t& s) {
    int64_t total = 0;
    std::vector<const t*> todo{&s};
    while (!todo.empty()) {
        const t* x = todo.back();
        todo.pop_back();
        if (x->is_atom()) {
            const auto n = static_cast<int64_t>(x->text().size());
            total += 1 + Encoding::size_nat0(n) + n;
            continue;
        }
        const auto& items = x->items();
        total += 1 + Encoding::size_nat0(static_cast<int64_t>(items.size()));
        for (const t& y : items) {
            todo.push_back(&y);
        }
    }
    return total;
}

Unsafe_common::sptr write(Unsafe_common::sptr p, Unsafe_common::eptr e, const t& s) {
    // Nodes in writing order: a list's elements are pushed last first.
    std::vector<const t*> todo{&s};
    while (!todo.empty()) {
        const t* x = todo.back();
        todo.pop_back();
        if (x->is_atom()) {
            const std::string& text = x->text();
            p = Encoding::write_byte(p, e, 0);
            p = Encoding::write_bytes(p, e, text.data(), static_cast<int64_t>(text.size()));
            continue;
        }
        const auto& items = x->items();
        const auto n = items.size();
        p = Encoding::write_byte(p, e, 1);
        p = Encoding::write_nat0(p, e, static_cast<int64_t>(n));
        for (std::size_t i = n; i > 0; --i) {
            todo.push_back(&items[i - 1]);
        }
    }
    return p;
}

t read(Unsafe_common::sptr_ptr c, Unsafe_common::eptr e, std::string_view type_name) {
    constexpr auto start = Encoding::rewind::start;
    // The lists being read, innermost last, each with the elements still to come.
    struct open_list {
        std::vector<t> items;
        int64_t remaining;
    };
    std::vector<open_list> open;
    while (true) {
        t value;
        const unsigned char tag = Encoding::read_byte(*c, e);
        if (tag == 0) {
            value = parenlib::Sexp::atom(Encoding::read_string<start>(*c, e));
        } else if (tag == 1) {
            const int64_t n = Encoding::read_nat0<start>(*c, e);
            if (n > 0) {
                open_list l{{}, n};
                // Each element takes at least two bytes.
                l.items.reserve(static_cast<std::size_t>(std::min<int64_t>(n, (e - *c) / 2)));
                open.push_back(std::move(l));
                continue;
            }
            value = parenlib::Sexp::list(std::vector<t>{});
        } else {
            Unsafe_read_c::raise_sum_tag(type_name);
        }
        while (!open.empty()) {
            open_list& top = open.back();
            top.items.push_back(std::move(value));
            if (--top.remaining > 0) {
                break;
            }
            value = parenlib::Sexp::list(std::move(top.items));
            open.pop_back();
        }
        if (open.empty()) {
            return value;
        }
    }
}

}  // namespace wirepack::Sexp_form
