#pragma once

// The struct of a variant's constructor with one argument: its field, value-initialised, and the
// equality the variant needs. `TOLVAR_FIELD_CASE(Plain, std::string, text);` stands for
// `struct Plain { std::string text{}; bool operator==(const Plain&) const = default; };`, still an
// aggregate (`Plain{"hi"}`, `p.text`). The struct's and the field's names are the API, hence a
// macro; a field with another default keeps its struct written out.
#define TOLVAR_FIELD_CASE(Name, Type, field)                                                       \
    struct Name {                                                                                  \
        Type field{};                                                                              \
        bool operator==(const Name&) const = default;                                              \
    }
