/*
 * Walks an argument vector one word at a time, handing a word that begins with '-' to the action
 * of the first entry with that key, and other words to the anonymous function. The loop and the
 * action share one index, so the loop resumes after whatever the action read. Mistakes are thrown
 * as bare messages and wrapped once, in the loop, into a `Bad` with the program name and usage
 * text. The process-level entry point runs the same loop on a static index and turns `Help` and
 * `Bad` into output and an exit status.
 */
#include "base/plinth/lib/system/plinth_arg.hpp"

#include <algorithm>
#include <cstdio>

#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_arg {

namespace {

// The position that `parse` advances by reference and `current` reads. It starts at 0, so the
// first `parse` begins at word 1, past the program name.
int64_t& current_index() {
    static int64_t index = 0;
    return index;
}

// A mistake the parser found itself, as opposed to a `Bad` raised by an action.
struct mistake {
    // Bare text: parse_argv puts the program name before it and the usage text after it.
    std::string message;
};

// Runs the action of one key on the words from `i` on, advancing `i` past what it took.
class reader {
public:
    reader(const std::vector<std::string>& argv, const std::string& key) : argv_(argv), key_(key) {}

    [[noreturn]] void fail(const std::string& message) const { throw mistake{message}; }
    [[noreturn]] void wrong(const std::string& word, const std::string& expected) const {
        fail(
            parenlib::format("wrong argument '%s'; option '%s' expects %s.", word, key_, expected));
    }

    // Takes the word at i and moves i past it, whatever it looks like: after '-n', the word '-5'
    // is a value and not a key.
    const std::string& next(int64_t& i) const {
        if (static_cast<size_t>(i) >= argv_.size()) {
            fail(parenlib::format("option '%s' needs an argument.", key_));
        }
        return argv_[static_cast<size_t>(i++)];
    }
    // Any std::exception from f becomes the "expects" message. `wrong` never returns, so no return
    // is needed after it.
    template <typename T, typename F>
    T convert(const std::string& word, const char* expected, F f) const {
        try {
            return f(word);
        } catch (const std::exception&) {
            // The conversion's own text says less than this one.
        }
        wrong(word, expected);
    }

    void apply(const Spec::t& spec, int64_t& i) const {
        auto as_bool = [this](const std::string& w) {
            return convert<bool>(w, "a boolean",
                                 [](const std::string& x) { return Bool::of_string(x); });
        };
        auto as_int = [this](const std::string& w) {
            return convert<int64_t>(w, "an integer",
                                    [](const std::string& x) { return Int::of_string(x); });
        };
        auto as_float = [this](const std::string& w) {
            return convert<double>(w, "a float",
                                   [](const std::string& x) { return Float::of_string(x); });
        };
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Spec::Unit>) {
                    s.f();
                } else if constexpr (std::is_same_v<S, Spec::Bool>) {
                    s.f(as_bool(next(i)));
                } else if constexpr (std::is_same_v<S, Spec::Set>) {
                    *s.cell = true;
                } else if constexpr (std::is_same_v<S, Spec::Clear>) {
                    *s.cell = false;
                } else if constexpr (std::is_same_v<S, Spec::String>) {
                    s.f(next(i));
                } else if constexpr (std::is_same_v<S, Spec::Set_string>) {
                    *s.cell = next(i);
                } else if constexpr (std::is_same_v<S, Spec::Int>) {
                    s.f(as_int(next(i)));
                } else if constexpr (std::is_same_v<S, Spec::Set_int>) {
                    *s.cell = as_int(next(i));
                } else if constexpr (std::is_same_v<S, Spec::Float>) {
                    s.f(as_float(next(i)));
                } else if constexpr (std::is_same_v<S, Spec::Set_float>) {
                    *s.cell = as_float(next(i));
                } else if constexpr (std::is_same_v<S, std::vector<Spec::Tuple>>) {
                    // The members share i, so each starts where the one before stopped. With '-p'
                    // at index 1, an Int and a String read '-p 3 x' as 3 and 'x' while i goes from
                    // 2 to 4. Each runs as soon as its word is read, so the effect of the first
                    // stays when the second fails.
                    for (const Spec::Tuple& inner : s) {
                        apply(inner.spec, i);
                    }
                } else if constexpr (std::is_same_v<S, Spec::Symbol>) {
                    const std::string& w = next(i);
                    // The whole word must match a listed one; a prefix is refused.
                    if (std::find(s.words.begin(), s.words.end(), w) == s.words.end()) {
                        wrong(w, "one of: " + String::concat(s.words, {.sep = " "}));
                    }
                    s.f(w);
                } else {
                    // Rest is the one alternative left for this branch, and a new one added to
                    // Spec::t would land here unless it gets its own test above. It takes words
                    // beginning with '-' too, so the loop in parse_argv ends after it.
                    while (static_cast<size_t>(i) < argv_.size()) {
                        s.f(argv_[static_cast<size_t>(i++)]);
                    }
                }
            },
            spec);
    }

private:
    // Held by reference, so both must outlive the reader; parse_argv builds and uses it within one
    // statement.
    const std::vector<std::string>& argv_;
    const std::string& key_;
};

}  // namespace

void parse_argv(int64_t& current, const std::vector<std::string>& argv,
                const std::vector<entry>& entries,
                const std::function<void(const std::string&)>& anon_fun,
                const std::string& usage_msg) {
    const std::string text = usage_string(entries, usage_msg);
    auto bad = [&](const std::string& message) {
        return Bad((argv.empty() ? std::string() : argv[0]) + ": " + message + "\n" + text);
    };
    int64_t i = current + 1;
    while (static_cast<size_t>(i) < argv.size()) {
        const std::string& word = argv[static_cast<size_t>(i)];
        // While a word is handled, `current` is its index and i is already the next one. For 'prog
        // -n 5 f' with an integer key '-n', `current` is 1 while the action runs, 2 once it has
        // returned, then 3 for 'f'. If the action throws, it stays at the key.
        current = i;
        ++i;
        // An empty word is anonymous, while a lone '-' is looked up as a key.
        if (word.empty() || word[0] != '-') {
            anon_fun(word);
            continue;
        }
        // Keys must match in full, and of two entries with the same key the first wins.
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const entry& e) { return e.key == word; });
        if (it == entries.end()) {
            // Tested only after the table, so an entry with one of these keys replaces the
            // built-in help for it.
            if (word == "-help" || word == "--help") {
                throw Help(text);
            }
            throw bad(parenlib::format("unknown option '%s'.", word));
        }
        try {
            reader(argv, word).apply(it->spec, i);
        } catch (const mistake& m) {
            throw bad(m.message);
        } catch (const Bad& e) {
            throw bad(e.message());
        }
        current = i - 1;
    }
}

void parse(const std::vector<entry>& entries,
           const std::function<void(const std::string&)>& anon_fun, const std::string& usage_msg) {
    try {
        parse_argv(current_index(), Plinth_sys::argv(), entries, anon_fun, usage_msg);
    } catch (const Help& h) {
        std::fputs(h.message().c_str(), stdout);
        Plinth_sys::exit(0);
    } catch (const Bad& b) {
        std::fputs(b.message().c_str(), stderr);
        Plinth_sys::exit(2);
    }
}

std::string usage_string(const std::vector<entry>& entries, const std::string& usage_msg) {
    std::string out = usage_msg + "\n";
    bool has_help = false;
    // An entry with either help key drops both built-in lines below.
    for (const entry& e : entries) {
        has_help = has_help || e.key == "-help" || e.key == "--help";
        out += "  " + e.key + " " + e.doc + "\n";
    }
    if (!has_help) {
        out += "  -help  Display this list of options\n  --help  Display this list of options\n";
    }
    return out;
}

void usage(const std::vector<entry>& entries, const std::string& usage_msg) {
    std::fputs(usage_string(entries, usage_msg).c_str(), stderr);
}

// Works in two passes: the first finds the widest key plus argument name, the second pads each
// entry to it. For '-n' with "N count" and '-file' with "PATH input" the widths are 4 and 10, so
// "N" gets 6 spaces of padding before the separating space and "count" starts under "input".
std::vector<entry> align(const std::vector<entry>& entries) {
    struct split {
        std::string arg, rest;
    };
    auto split_doc = [](const std::string& doc) {
        // Without a space, or with one in front, the documentation names no argument and is all
        // text.
        size_t space = doc.find(' ');
        if (doc.empty() || space == 0 || space == std::string::npos) {
            return split{"", String::lstrip(doc)};
        }
        return split{doc.substr(0, space), String::lstrip(doc.substr(space + 1))};
    };
    size_t width = 0;
    for (const entry& e : entries) {
        split s = split_doc(e.doc);
        width = std::max(width, e.key.size() + (s.arg.empty() ? 0 : 1 + s.arg.size()));
    }
    std::vector<entry> out;
    for (const entry& e : entries) {
        split s = split_doc(e.doc);
        size_t left = e.key.size() + (s.arg.empty() ? 0 : 1 + s.arg.size());
        std::string pad(width - left, ' ');
        // With no argument name the padding comes first and no separator is added, because
        // usage_string already puts one space after the key.
        out.push_back({e.key, e.spec, s.arg.empty() ? pad + s.rest : s.arg + pad + " " + s.rest});
    }
    return out;
}

// Entries with equal keys keep their order, so the one parse_argv would pick stays the same after
// sorting.
std::vector<entry> sort_and_align(const std::vector<entry>& entries) {
    std::vector<entry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const entry& a, const entry& b) { return a.key < b.key; });
    return align(sorted);
}

// Called from inside an action run by `parse`, this gives the index of the action's key, since the
// index moves past the argument words only when the action returns.
int64_t current() {
    return current_index();
}

}  // namespace plinth::Plinth_arg
