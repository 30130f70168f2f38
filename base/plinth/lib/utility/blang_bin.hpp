#pragma once

// The binary form of boolean expressions: the node's kind as one byte (0 `True` to 6 `Base`),
// then its fields in order, base values in their own form. The reader builds the nodes as it
// reads them, without simplification. Sizing, writing and reading walk with explicit stacks.
// With the S-expression form and `compare` it is the frozen version 1 (`Blang::Stable::V1`).

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/plinth/lib/utility/blang.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Blang {

inline constexpr std::string_view bin_location = "blang.T.t";

// The form of `t<El::value_type>` over the base values' form `El`.
template <typename El>
struct Bin_form : wirepack::Form::not_a_variant<bin_location> {
    using B = typename El::value_type;
    using value_type = t<B>;
    static int64_t size(const value_type& x) {
        int64_t total = 0;
        std::vector<const value_type*> todo{&x};
        while (!todo.empty()) {
            const value_type* y = todo.back();
            todo.pop_back();
            total += 1;
            if (y->kind() == kind::Base) {
                total += El::size(y->value());
            }
            for (int i = 0; i < detail::arity(y->kind()); ++i) {
                todo.push_back(&y->sub(i));
            }
        }
        return total;
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        std::vector<const value_type*> todo{&x};
        while (!todo.empty()) {
            const value_type* y = todo.back();
            todo.pop_back();
            p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(y->kind()));
            if (y->kind() == kind::Base) {
                p = El::write(p, e, y->value());
            }
            for (int i = detail::arity(y->kind()); i > 0; --i) {
                todo.push_back(&y->sub(i - 1));
            }
        }
        return p;
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        // The nodes whose fields are being read, innermost last, with the count still to come;
        // a node's fields are the last expressions read once its count is reached.
        struct open_node {
            kind k;
            int remaining;
        };
        std::vector<open_node> open;
        std::vector<value_type> done;
        while (true) {
            const unsigned char tag = wirepack::Encoding::read_byte(*c, e);
            if (tag > static_cast<unsigned char>(kind::Base)) {
                wirepack::Unsafe_read_c::raise_sum_tag(bin_location);
            }
            const auto k = static_cast<kind>(tag);
            if (k == kind::True) {
                done.push_back(true_<B>());
            } else if (k == kind::False) {
                done.push_back(false_<B>());
            } else if (k == kind::Base) {
                done.push_back(base(El::read(c, e)));
            } else {
                open.push_back({k, detail::arity(k)});
                continue;
            }
            while (!open.empty() && --open.back().remaining == 0) {
                const kind ok = open.back().k;
                const std::size_t n = static_cast<std::size_t>(detail::arity(ok));
                value_type* a = done.data() + done.size() - n;
                value_type r = n == 1   ? T::detail::access::make<B>(ok, {a[0]})
                               : n == 2 ? T::detail::access::make<B>(ok, {a[0], a[1]})
                                        : T::detail::access::make<B>(ok, {a[0], a[1], a[2]});
                done.erase(done.end() - static_cast<std::ptrdiff_t>(n), done.end());
                done.push_back(std::move(r));
                open.pop_back();
            }
            if (open.empty()) {
                return std::move(done.back());
            }
        }
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        Bin_form::fail();
    }
};

// The nine converters over the base values' form `El`.
template <typename El>
using Bin_io = wirepack::Binable::S<t<typename El::value_type>, Bin_form<El>>;

namespace Stable::V1 {
using Blang::Bin_form;
using Blang::Bin_io;
using Blang::compare;
using Blang::sexp_of_t;
using Blang::t;
using Blang::t_of_sexp;
}  // namespace Stable::V1

}  // namespace plinth::Blang

namespace wirepack {
template <typename B>
struct Bin<plinth::Blang::t<B>> : plinth::Blang::Bin_form<Bin<B>> {};
}  // namespace wirepack
