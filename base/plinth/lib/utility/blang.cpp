/*
 * Recognises the keywords of the S-expression reader and raises its arity failures, none of it
 * depending on the type of the base values.
 */
#include "base/plinth/lib/utility/blang.hpp"

#include <string>

namespace plinth::Blang::detail {

// Only `text` is folded, so `word` must already be lower case. The folding is plain ASCII
// arithmetic, independent of the locale.
bool is_keyword(std::string_view text, std::string_view word) noexcept {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

connective connective_of(std::string_view head) noexcept {
    if (is_keyword(head, "and")) {
        return connective::and_;
    }
    if (is_keyword(head, "or")) {
        return connective::or_;
    }
    if (is_keyword(head, "not")) {
        return connective::not_;
    }
    if (is_keyword(head, "if")) {
        return connective::if_;
    }
    // With none, the reader hands the whole list to the base value's reader.
    return connective::none;
}

void arity_error(std::string_view name, int expected, std::size_t found,
                 const parenlib::Sexp::t& s) {
    // A "not" list with two operands gives "not expects one argument, 2 found".
    parenlib::Conv::of_sexp_error(std::string(name) + " expects " +
                                      (expected == 1 ? "one argument, " : "three arguments, ") +
                                      std::to_string(found) + " found",
                                  s);
}

}  // namespace plinth::Blang::detail
