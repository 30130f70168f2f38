#pragma once

// The classic argument-list parser: a table of entries (key, action, documentation), read
// word by word. A word that is a key runs its action, which may take the following words;
// any other word goes to the anonymous-argument function. "-help" and "--help" raise `Help`
// with the usage text; a mistake raises `Bad` with a message followed by the usage text.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_arg {

using Help = parenlib::Arg::Help;
// Also what an action raises to refuse its argument; the parser adds the program name and the
// usage text.
using Bad = parenlib::Arg::Bad;

namespace Spec {
struct Unit {
    std::function<void()> f;
};
struct Bool {
    std::function<void(bool)> f;
};
// Sets the cell to true.
struct Set {
    bool* cell;
};
// Sets the cell to false.
struct Clear {
    bool* cell;
};
struct String {
    std::function<void(const std::string&)> f;
};
struct Set_string {
    std::string* cell;
};
struct Int {
    std::function<void(int64_t)> f;
};
struct Set_int {
    int64_t* cell;
};
struct Float {
    std::function<void(double)> f;
};
struct Set_float {
    double* cell;
};
struct Tuple;
// One of the listed words.
struct Symbol {
    std::vector<std::string> words;
    std::function<void(const std::string&)> f;
};
// Called with each remaining word.
struct Rest {
    std::function<void(const std::string&)> f;
};
using t = std::variant<Unit, Bool, Set, Clear, String, Set_string, Int, Set_int, Float, Set_float,
                       std::vector<Tuple>, Symbol, Rest>;
// The argument specs applied in turn, each to its own words.
struct Tuple {
    t spec;
};
}  // namespace Spec

struct entry {
    std::string key;
    Spec::t spec;
    // Its first word names the argument in aligned help, unless it begins with a space.
    std::string doc;
};

// Parses `argv` from index `current` + 1 on (`current` ends at the last word read).
void parse_argv(int64_t& current, const std::vector<std::string>& argv,
                const std::vector<entry>& entries,
                const std::function<void(const std::string&)>& anon_fun,
                const std::string& usage_msg);
// Parses the process's arguments; prints the usage on standard output and exits with status 0
// for `Help`, prints the message on standard error and exits with status 2 for `Bad`.
void parse(const std::vector<entry>& entries,
           const std::function<void(const std::string&)>& anon_fun, const std::string& usage_msg);
// `usage_msg`, then a line per entry and the two help keys.
std::string usage_string(const std::vector<entry>& entries, const std::string& usage_msg);
// Writes `usage_string` on standard error.
void usage(const std::vector<entry>& entries, const std::string& usage_msg);
// The documentation padded so that the texts after the argument names line up.
std::vector<entry> align(const std::vector<entry>& entries);
// Stably sorted by key in byte order, then aligned.
std::vector<entry> sort_and_align(const std::vector<entry>& entries);
// The index of the word `parse` read last.
int64_t current();

}  // namespace plinth::Plinth_arg
