#include "base/wirepack/lib/sexp_form.hpp"

#include <deque>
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
    // The values read and not yet in their list, and the lists being read, innermost last. A
    // list's elements are the last values once its count is reached; an open list costs its
    // two counts and nothing more, so a deep input costs little beyond the tree it makes.
    std::vector<t> values;
    struct open_list {
        int64_t size;
        int64_t remaining;
    };
    std::deque<open_list> open;
    while (true) {
        const unsigned char tag = Encoding::read_byte(*c, e);
        if (tag == 0) {
            values.push_back(parenlib::Sexp::atom(Encoding::read_string<start>(*c, e)));
        } else if (tag == 1) {
            const int64_t n = Encoding::read_nat0<start>(*c, e);
            if (n > 0) {
                open.push_back({n, n});
                continue;
            }
            values.emplace_back();
        } else {
            Unsafe_read_c::raise_sum_tag(type_name);
        }
        while (!open.empty() && --open.back().remaining == 0) {
            t* first = values.data() + values.size() - open.back().size;
            t list = parenlib::Sexp::detail::list_of_moved(first, values.data() + values.size());
            values.resize(values.size() - static_cast<std::size_t>(open.back().size));
            values.push_back(std::move(list));
            open.pop_back();
        }
        if (open.empty()) {
            return std::move(values.back());
        }
    }
}

}  // namespace wirepack::Sexp_form
