/*
 * Compiles patterns with PCRE2, searches text and substitutes in it, turning the library's return
 * codes into exceptions or an empty optional. Every search goes through `run`, which copies the
 * group offsets out of its match data, so a result does not depend on the pattern or the match
 * data afterwards. `replace_all` calls PCRE2's own substitution instead and retries when its
 * buffer is too small.
 */
#include "base/plinth/extended/lib/core/regex.hpp"

// Must come before pcre2.h, which uses it to map the generic names such as `pcre2_match` to the
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Regex {

namespace detail {

// Sole owner of the PCRE2 code. Copying is deleted because two owners would free it twice; freeing
// a null `code` does nothing, so an object whose compile failed is destroyed normally.
struct compiled {
    std::string source;
    pcre2_code* code = nullptr;

    compiled() = default;
    compiled(const compiled&) = delete;
    compiled& operator=(const compiled&) = delete;
    ~compiled() { pcre2_code_free(code); }
};

}  // namespace detail

namespace {

std::string error_message(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    // Negative for a code PCRE2 does not know or a message longer than the buffer; otherwise the
    // length without the terminator.
    if (n < 0) {
        return "unknown PCRE2 error";
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// PCRE2 refuses a null pointer even for an empty text, which an empty view may hold.
PCRE2_SPTR bytes(std::string_view s) {
    return reinterpret_cast<PCRE2_SPTR>(s.data() == nullptr ? "" : s.data());
}

struct match_data_deleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
using match_data = std::unique_ptr<pcre2_match_data, match_data_deleter>;

// Sized from the pattern, one offset pair for the whole match and one per capture group, so a
// match always has room for all its groups.
match_data make_match_data(const t& re) {
    match_data data(pcre2_match_data_create_from_pattern(re.code().code, nullptr));
    if (!data) {
        throw std::bad_alloc();
    }
    return data;
}

std::optional<match> run(const t& re, std::string_view subject, int64_t offset, uint32_t flags) {
    // An offset equal to the size is allowed, since an empty match can lie at the end: for "abc",
    // 0 to 3 pass while -1 and 4 raise.
    if (offset < 0 || offset > static_cast<int64_t>(subject.size())) {
        throw parenlib::Invalid_argument("Regex.search");
    }
    match_data data = make_match_data(re);
    int rc = pcre2_match(re.code().code, bytes(subject), subject.size(),
                         static_cast<PCRE2_SIZE>(offset), flags, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    if (rc < 0) {
        throw Error(error_message(rc));
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    // The count comes from the pattern, not from `rc`, so trailing groups that took no part still
    // get an entry. For (a)|(b) on "a", `rc` is 2 but the count is 3, and group 2 is absent.
    uint32_t count = pcre2_get_ovector_count(data.get());
    match m;
    m.groups.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) {
            m.groups.emplace_back(std::nullopt);
        } else {
            m.groups.emplace_back(
                std::pair{static_cast<int64_t>(ov[2 * i]), static_cast<int64_t>(ov[2 * i + 1])});
        }
    }
    return m;
}

}  // namespace

t create(std::string_view pattern, create_options options) {
    auto c = std::make_shared<detail::compiled>();
    c->source = std::string(pattern);
    int code = 0;
    PCRE2_SIZE offset = 0;
    c->code = pcre2_compile(bytes(pattern), pattern.size(), options.flags, &code, &offset, nullptr);
    if (c->code == nullptr) {
        throw Error(error_message(code));
    }
    // Without JIT support the interpreter runs the same pattern.
    (void)pcre2_jit_compile(c->code, PCRE2_JIT_COMPLETE);
    return t(std::move(c));
}

const std::string& pattern(const t& re) {
    return re.code().source;
}

std::optional<std::string_view> match::group(std::string_view subject, std::size_t i) const {
    if (i >= groups.size() || !groups[i]) {
        return std::nullopt;
    }
    // `subject` must be the text that was searched; the returned view points into it.
    auto [start, stop] = *groups[i];
    return subject.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
}

std::optional<match> search(const t& re, std::string_view subject, int64_t offset) {
    return run(re, subject, offset, 0);
}

std::optional<match> match_anchored(const t& re, std::string_view subject) {
    // Anchoring is a match-time flag, so the same compiled pattern serves both kinds of search.
    // The match need not reach the end of the subject.
    return run(re, subject, 0, PCRE2_ANCHORED);
}

bool matches(const t& re, std::string_view subject) {
    return search(re, subject).has_value();
}

std::string replace_all(const t& re, std::string_view subject, std::string_view templ) {
    match_data data = make_match_data(re);
    std::string out(subject.size() + 64, '\0');
    for (;;) {
        // Reset on each pass, because PCRE2 reads the capacity from `len` and overwrites it with
        // the result's length.
        PCRE2_SIZE len = out.size();
        int rc = pcre2_substitute(re.code().code, bytes(subject), subject.size(), 0,
                                  PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
                                  data.get(), nullptr, bytes(templ), templ.size(),
                                  reinterpret_cast<PCRE2_UCHAR*>(out.data()), &len);
        if (rc == PCRE2_ERROR_NOMEMORY) {
            // `len` now holds the length needed, terminator included.
            out.resize(len);
            continue;
        }
        if (rc < 0) {
            throw Error(error_message(rc));
        }
        // On success `len` leaves out the terminator, so this trims the buffer to the text itself.
        out.resize(len);
        return out;
    }
}

namespace detail {
void register_exceptions() {
    parenlib::Exn_magic::register1<Error>(
        "regex.Error", [](const std::string& m) { return parenlib::Sexp::atom(m); });
}
}  // namespace detail

}  // namespace plinth_extended::Regex
