/*
 * Parses path texts into steps and walks an S-expression along them, giving both the part reached
 * and a function that rebuilds the whole around a new part. subst_path is the centre: it takes one
 * extract function per step, feeds each the part found by the previous one, and chains their
 * rebuilding functions. get keeps the part and drops the function, while replace calls the
 * function. The rebuilding functions hold their own Sexp::t values, so they can outlive the
 * arguments they were made from.
 */
#include "base/sexp/io/path.hpp"

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Path {

namespace {

// The native int is 63 bits wide.
constexpr int64_t max_int = (int64_t{1} << 62) - 1;

[[noreturn]] void fail_parse(std::string_view reason) {
    throw Failure("Path.parse: " + std::string(reason));
}

// Being noreturn, the fail functions let callers go on below a check as if it had passed, with no
// return of their own.
[[noreturn]] void fail_illegal_atom(const char* op, const Sexp::t& atom) {
    throw Failure(format("Path.%s: illegal atom: %s", op, Sexp::to_string_mach(atom)));
}

[[noreturn]] void fail_illegal_index(const char* op, int64_t n, const Sexp::t& in) {
    throw Failure(format("Path.%s: illegal index %d in: %s", op, n, Sexp::to_string_mach(in)));
}

// `items` without element i (absent) or with it replaced.
Sexp::t rebuild(const Sexp::elements& items, std::size_t i, std::optional<Sexp::t> x) {
    // For (a b c) and i = 1, an absent x gives (a c) and a present one (a x c).
    Sexp::items_t out;
    out.reserve(items.size());
    for (std::size_t j = 0; j < items.size(); ++j) {
        if (j != i) {
            out.push_back(items[j]);
        } else if (x) {
            // Moving out of x is fine because j equals i at most once.
            out.push_back(std::move(*x));
        }
    }
    return Sexp::list(std::move(out));
}

std::pair<subst, Sexp::t> extract_step(const step& s, const Sexp::t& sexp) {
    // Path steps always supply a value, so this wrapper narrows a function that could also remove
    // the element to one that only replaces it.
    auto total = [](subst_opt f) -> subst {
        return [f = std::move(f)](Sexp::t x) { return f(std::move(x)); };
    };
    if (const auto* i = std::get_if<Index>(&s)) {
        auto [f, part] = extract_pos(i->n, sexp);
        return {total(std::move(f)), std::move(part)};
    }
    if (const auto* a = std::get_if<Tag_arg>(&s)) {
        auto [f, part] = extract_match(a->tag, a->n, sexp);
        return {total(std::move(f)), std::move(part)};
    }
    return extract_rec(std::get<Record_field>(s).key, sexp);
}

// Giving no text means the empty path, but giving an empty text is an error, since it goes through
// parse.
t path_of(const path_options& o) {
    if (o.path) {
        return *o.path;
    }
    if (o.str) {
        return parse(*o.str);
    }
    return {};
}

}  // namespace

// Each round of the outer loop starts at a '.', and the inner loop collects names until the text
// ends or an index opens. For ".a.b[2]" the second '.' stores field a, '[' ends the name b, and
// the index makes the last step argument 2 of tag b.
t parse(std::string_view s) {
    if (s.empty()) {
        fail_parse("path empty");
    }
    t path;
    std::size_t i = 0;  // at a step start
    for (;;) {
        if (s[i] != '.') {
            fail_parse(format("'.' expected; got '%c'", s[i]));
        }
        // A '.' that ends the text adds no step here, which is how "." alone yields the empty
        // path.
        if (i + 1 == s.size()) {
            return path;
        }
        // A name, then the end, another name, or an index.
        std::string name;
        std::size_t j = i + 1;
        for (;;) {
            if (j == s.size()) {
                path.emplace_back(std::in_place_type<Record_field>, std::move(name));
                return path;
            }
            const char c = s[j];
            if (c == '.') {
                if (name.empty()) {
                    fail_parse("double '.'");
                }
                path.emplace_back(std::in_place_type<Record_field>, std::move(name));
                // A moved-from string has unspecified contents, so it must be cleared before it
                // collects the next name.
                name.clear();
                ++j;
            } else if (c == '[') {
                break;
            } else if (c == '\\') {
                // The escaped byte is added without being looked at, so a name can hold '.', '['
                // or a backslash: ".a\.b" is the single field "a.b".
                if (j + 1 == s.size()) {
                    fail_parse("EOF after escape");
                }
                name.push_back(s[j + 1]);
                j += 2;
            } else {
                name.push_back(c);
                ++j;
            }
        }
        // Stays empty until a digit is read, which tells "[]", an error, from "[0]".
        std::optional<int64_t> n;
        std::size_t k = j + 1;
        for (;; ++k) {
            if (k == s.size()) {
                fail_parse("EOF reading index");
            }
            const char c = s[k];
            if (c >= '0' && c <= '9') {
                const int64_t digit = c - '0';
                // Tested before multiplying, so the arithmetic cannot overflow. After
                // 461168601842738790, the digit 3 gives exactly max_int and passes, while 4 lowers
                // the limit to 461168601842738789 and fails.
                if (n.value_or(0) > (max_int - digit) / 10) {
                    fail_parse("index too large");
                }
                n = n.value_or(0) * 10 + digit;
            } else if (c == ']') {
                break;
            } else {
                fail_parse(format("illegal character in index: %c", c));
            }
        }
        if (!n) {
            fail_parse("empty index");
        }
        // ".[3]" has no name and means plain element 3; ".a[3]" means argument 3 of a list headed
        // by a.
        if (name.empty()) {
            path.emplace_back(std::in_place_type<Index>, *n);
        } else {
            path.emplace_back(std::in_place_type<Tag_arg>, std::move(name), *n);
        }
        if (k + 1 == s.size()) {
            return path;
        }
        // The next round demands a '.' here, so ".a[1][2]" is rejected and has to be written
        // ".a[1].[2]".
        i = k + 1;
    }
}

Sexp::t get(const Sexp::t& sexp, const path_options& o) {
    return subst_path(sexp, path_of(o)).second;
}

Sexp::t replace(const Sexp::t& sexp, const Sexp::t& subst, const path_options& o) {
    return subst_path(sexp, path_of(o)).first(subst);
}

Sexp::t replace_no_path(std::string_view str, const Sexp::t& sexp, const Sexp::t& subst) {
    return replace(sexp, subst, {.str = std::string(str)});
}

// For .a.b in ((a ((b 1)))), the parts are ((b 1)) and then 1. Putting in 9 runs the last step's
// function first, giving ((b 9)), and then the first step's, giving ((a ((b 9)))).
std::pair<subst, Sexp::t> subst_path(const Sexp::t& sexp, const t& path) {
    // One rebuilding function per step, applied innermost first.
    std::vector<subst> outer;
    outer.reserve(path.size());
    Sexp::t part = sexp;
    for (const step& s : path) {
        auto [f, inner] = extract_step(s, part);
        outer.push_back(std::move(f));
        part = std::move(inner);
    }
    // With no steps the loop does not run and the new value comes back as the whole.
    subst whole = [outer = std::move(outer)](Sexp::t x) {
        for (auto f = outer.rbegin(); f != outer.rend(); ++f) {
            x = (*f)(std::move(x));
        }
        return x;
    };
    return {std::move(whole), std::move(part)};
}

std::pair<subst_opt, Sexp::t> extract_pos(int64_t n, const Sexp::t& sexp) {
    if (sexp.is_atom()) {
        fail_illegal_atom("extract_pos", sexp);
    }
    const auto& items = sexp.items();
    if (n < 0 || static_cast<uint64_t>(n) >= items.size()) {
        fail_illegal_index("extract_pos", n, sexp);
    }
    const auto i = static_cast<std::size_t>(n);
    // Captures the list by value, since the caller's reference may be gone when the function runs.
    subst_opt f = [sexp, i](std::optional<Sexp::t> x) {
        return rebuild(sexp.items(), i, std::move(x));
    };
    return {std::move(f), items[i]};
}

std::pair<subst_opt, Sexp::t> extract_match(std::string_view tag, int64_t n, const Sexp::t& sexp) {
    if (sexp.is_atom()) {
        fail_illegal_atom("extract_match", sexp);
    }
    const auto& items = sexp.items();
    // Also rejects the empty list, which keeps the size() - 1 below from wrapping around.
    if (items.empty() || !items[0].is_atom() || items[0].text() != tag) {
        throw Failure("Path.extract_match: unexpected nested list in: " +
                      Sexp::to_string_mach(sexp));
    }
    // For (f x y) the valid n are 0 and 1; n = 2 fails, and the message shows only the arguments,
    // (x y).
    if (n < 0 || static_cast<uint64_t>(n) >= items.size() - 1) {
        std::vector<Sexp::t> args;
        for (std::size_t j = 1; j < items.size(); ++j) {
            args.push_back(items[j]);
        }
        fail_illegal_index("extract_match", n, Sexp::list(std::move(args)));
    }
    // The tag keeps its place, so the argument is element n + 1 of the whole list.
    const auto i = static_cast<std::size_t>(n) + 1;
    subst_opt f = [sexp, i](std::optional<Sexp::t> x) {
        return rebuild(sexp.items(), i, std::move(x));
    };
    return {std::move(f), items[i]};
}

std::pair<subst, Sexp::t> extract_rec(std::string_view key, const Sexp::t& sexp) {
    if (sexp.is_atom()) {
        fail_illegal_atom("extract_rec", sexp);
    }
    const auto& items = sexp.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Sexp::t& x = items[i];
        // Elements of any other shape are skipped, not rejected. Of duplicate keys the first
        // counts: in ((a 1) (a 2)), key a reads 1, and a replacement leaves (a 2) as it is.
        if (x.is_list() && x.items().size() == 2 && x.items()[0].is_atom() &&
            x.items()[0].text() == key) {
            subst f = [sexp, i](Sexp::t value) {
                // The pair is fetched again from the captured list because x refers into the
                // caller's value; its key atom is kept and only the second element changes.
                const Sexp::t& pair = sexp.items()[i];
                return rebuild(sexp.items(), i, Sexp::list({pair.items()[0], std::move(value)}));
            };
            return {std::move(f), x.items()[1]};
        }
    }
    throw Failure(
        format("Path.extract_rec: key \"%s\" not found in: %s", key, Sexp::to_string_mach(sexp)));
}

}  // namespace parenlib::Path
