#pragma once

// States a record's fields once: the struct's members and its `describe` come from one list of
// names. Macros, since a field's name is spelled both as a member and as a string.

#include "base/sexp/conv/record.hpp"

// Record `type`: members value-initialised and compared by `==`, each written as its converter
// writes it by default, named as the member. Fields come in groups of one type,
// PLINTH_EXTENDED_RECORD(t, "procfs.Net.Dev.t", (std::string, iface), (int64_t, rx, tx)).
#define PLINTH_EXTENDED_RECORD(type, location, ...)                                                \
    struct type {                                                                                  \
        PLINTH_EXTENDED_EXPAND_(PLINTH_EXTENDED_GROUPS_(PLINTH_EXTENDED_MEMBERS_, type,            \
                                                        __VA_ARGS__))                              \
        bool operator==(const type&) const = default;                                              \
    };                                                                                             \
    constexpr auto describe(parenlib::tag<type>) {                                                 \
        return parenlib::record<type>(location PLINTH_EXTENDED_EXPAND_(                            \
            PLINTH_EXTENDED_GROUPS_(PLINTH_EXTENDED_DESCRIPTORS_, type, __VA_ARGS__)));            \
    }

// `describe` of a struct declared by hand (for members with comments or other initial values),
// from the names of its fields: PLINTH_EXTENDED_DESCRIBE(t, "procfs.Mount.t", spec, file).
#define PLINTH_EXTENDED_DESCRIBE(type, location, ...)                                              \
    constexpr auto describe(parenlib::tag<type>) {                                                 \
        return parenlib::record<type>(                                                             \
            location PLINTH_EXTENDED_EXPAND_(PLINTH_EXTENDED_FIELDS_(type, __VA_ARGS__)));         \
    }

// A loop of the preprocessor over the groups and the names: each rescan of the expansion takes
// one more step, and there are 8 * 8 rescans.
#define PLINTH_EXTENDED_EXPAND_(...)                                                               \
    PLINTH_EXTENDED_EXPAND1_(PLINTH_EXTENDED_EXPAND1_(PLINTH_EXTENDED_EXPAND1_(                    \
        PLINTH_EXTENDED_EXPAND1_(PLINTH_EXTENDED_EXPAND1_(PLINTH_EXTENDED_EXPAND1_(                \
            PLINTH_EXTENDED_EXPAND1_(PLINTH_EXTENDED_EXPAND1_(__VA_ARGS__))))))))
#define PLINTH_EXTENDED_EXPAND1_(...)                                                              \
    PLINTH_EXTENDED_EXPAND0_(PLINTH_EXTENDED_EXPAND0_(PLINTH_EXTENDED_EXPAND0_(                    \
        PLINTH_EXTENDED_EXPAND0_(PLINTH_EXTENDED_EXPAND0_(PLINTH_EXTENDED_EXPAND0_(                \
            PLINTH_EXTENDED_EXPAND0_(PLINTH_EXTENDED_EXPAND0_(__VA_ARGS__))))))))
#define PLINTH_EXTENDED_EXPAND0_(...) __VA_ARGS__
#define PLINTH_EXTENDED_PARENS_ ()
// Applies `each` to the record's type and the contents of every group, a parenthesised
// (member type, names...).
#define PLINTH_EXTENDED_GROUPS_(each, type, group, ...)                                            \
    PLINTH_EXTENDED_APPLY_(each, type, PLINTH_EXTENDED_UNPAREN_ group)                             \
    __VA_OPT__(PLINTH_EXTENDED_GROUPS_AGAIN_ PLINTH_EXTENDED_PARENS_(each, type, __VA_ARGS__))
#define PLINTH_EXTENDED_GROUPS_AGAIN_() PLINTH_EXTENDED_GROUPS_
#define PLINTH_EXTENDED_APPLY_(each, ...) each(__VA_ARGS__)
#define PLINTH_EXTENDED_UNPAREN_(...) __VA_ARGS__
// The members of one group.
#define PLINTH_EXTENDED_MEMBERS_(type, member_type, name, ...)                                     \
    member_type name{};                                                                            \
    __VA_OPT__(                                                                                    \
        PLINTH_EXTENDED_MEMBERS_AGAIN_ PLINTH_EXTENDED_PARENS_(type, member_type, __VA_ARGS__))
#define PLINTH_EXTENDED_MEMBERS_AGAIN_() PLINTH_EXTENDED_MEMBERS_
// The descriptors of one group, each after a comma.
#define PLINTH_EXTENDED_DESCRIPTORS_(type, member_type, ...)                                       \
    PLINTH_EXTENDED_FIELDS_(type, __VA_ARGS__)
#define PLINTH_EXTENDED_FIELDS_(type, name, ...)                                                   \
    , parenlib::field(#name, &type::name)                                                          \
          __VA_OPT__(PLINTH_EXTENDED_FIELDS_AGAIN_ PLINTH_EXTENDED_PARENS_(type, __VA_ARGS__))
#define PLINTH_EXTENDED_FIELDS_AGAIN_() PLINTH_EXTENDED_FIELDS_
