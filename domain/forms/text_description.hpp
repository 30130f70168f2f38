#pragma once

// The description plinth's `Sexpable::Of_stringable` and `Binable::Of_stringable` take, made
// of a module's own text forms, so that a module whose S-expression is the atom of its text
// names them once:
//
//   using sexpable = plinth::Sexpable::Of_stringable<Text_description<t, &to_string, &of_string>>;

#include <string>
#include <string_view>

namespace tolvar {

template <typename T, auto To_string, auto Of_string>
struct Text_description {
    using t = T;
    static std::string to_string(const T& x) { return To_string(x); }
    static T of_string(std::string_view s) { return Of_string(s); }
};

}  // namespace tolvar
