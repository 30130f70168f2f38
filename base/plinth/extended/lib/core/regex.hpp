#pragma once

// Compiled regular expressions (PCRE2). A compiled pattern is an immutable handle shared by
// its copies and freed with the last one; every match makes its own match data, so one
// pattern serves several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/conv/exn_magic.hpp"

namespace plinth_extended::Regex {

// A pattern that does not compile, or a match that fails (the match limit included), with
// PCRE2's message. Prints as (regex.Error <message>).
class Error : public parenlib::Exn_magic::exn<Error, std::string> {
    using exn::exn;

public:
    const std::string& message() const { return std::get<0>(carried()); }
};

namespace detail {
struct compiled;
}

class t {
public:
    explicit t(std::shared_ptr<const detail::compiled> code) : code_(std::move(code)) {}
    const detail::compiled& code() const { return *code_; }

private:
    std::shared_ptr<const detail::compiled> code_;
};

struct create_options {
    // PCRE2 compile options (PCRE2_CASELESS, ...); none by default.
    uint32_t flags = 0;
};

// Compiles `pattern` with the default character tables, then JIT-compiles it where the
// platform allows (the interpreter serves otherwise). Error on a bad pattern.
t create(std::string_view pattern, create_options options = {});

// The pattern's source text.
const std::string& pattern(const t& re);

// Where a match and its capture groups lie in the subject: group 0 is the whole match; a
// group that took no part is absent. Offsets are byte positions, `second` one past the end.
struct match {
    std::vector<std::optional<std::pair<int64_t, int64_t>>> groups;

    // The text of group `i` of `subject`, or nothing when the group took no part.
    std::optional<std::string_view> group(std::string_view subject, std::size_t i) const;
};

// The first match at or after byte `offset` of `subject`. Error on a failed match, and
// Invalid_argument "Regex.search" for an offset outside the subject.
std::optional<match> search(const t& re, std::string_view subject, int64_t offset = 0);
// A match that starts at byte 0 of `subject`.
std::optional<match> match_anchored(const t& re, std::string_view subject);
bool matches(const t& re, std::string_view subject);

// `subject` with every match replaced by `templ`, in which "$n" and "${n}" stand for group n
// and "$$" for a dollar sign. Error on a failed match or a bad template.
std::string replace_all(const t& re, std::string_view subject, std::string_view templ);

namespace detail {
void register_exceptions();
}

}  // namespace plinth_extended::Regex
