#include <algorithm>
#include <cstdio>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth::Command {

void register_exceptions() {
    parenlib::Exn_magic::register1<Failed_to_parse_command_line>(
        "Command.Failed_to_parse_command_line", parenlib::Conv::sexp_of_string);
}

Arg_type::t<std::string> string() {
    return Arg_type::create<std::string>([](const std::string& w) { return w; });
}
Arg_type::t<int64_t> int_() {
    return Arg_type::create<int64_t>([](const std::string& w) { return Int::of_string(w); });
}
Arg_type::t<double> float_() {
    return Arg_type::create<double>([](const std::string& w) { return Float::of_string(w); });
}
Arg_type::t<bool> bool_() {
    return Arg_type::create<bool>([](const std::string& w) { return Bool::of_string(w); });
}
Arg_type::t<Date::t> date() {
    return Arg_type::create<Date::t>([](const std::string& w) { return Date::of_string(w); });
}
Arg_type::t<Span::t> time_span() {
    return Arg_type::create<Span::t>([](const std::string& w) { return Span::of_string(w); });
}
Arg_type::t<std::string> file() {
    return Arg_type::create<std::string>(
        [](const std::string& w) { return w; },
        {.complete = [](const Env::t&, const std::string& part) -> std::vector<std::string> {
            // The shell lists the matching file names in place of this process.
            std::fflush(stdout);
            Plinth_unix::exec("bash", {"bash", "-c", "compgen -f $0", part});
        }});
}

std::string Key_type::to_string(t k) {
    return k == t::Subcommand ? "subcommand" : "flag";
}

void assert_no_underscores(Key_type::t k, const std::string& name) {
    if (name.find('_') != std::string::npos) {
        Plinth_printf::failwithf("%s %s contains an underscore. Use a dash instead.",
                                 Key_type::to_string(k), name);
    }
}

std::string normalize(Key_type::t k, const std::string& name) {
    assert_no_underscores(k, name);
    if (k == Key_type::t::Flag && !String::is_prefix(name, "-")) {
        return "-" + name;
    }
    return name;
}

std::vector<std::string> detail::keys_with_prefix(const std::vector<std::string>& keys,
                                                  const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& k : keys) {
        if (String::is_prefix(k, prefix)) {
            out.push_back(k);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

Result::t<std::string, std::string> detail::expand_key(const std::vector<std::string>& keys,
                                                       const std::string& word, Key_type::t k) {
    if (std::find(keys.begin(), keys.end(), word) != keys.end()) {
        return Result::Ok(word);
    }
    std::vector<std::string> matches = keys_with_prefix(keys, word);
    if (matches.empty()) {
        return Result::Error(parenlib::format("unknown %s %s", Key_type::to_string(k), word));
    }
    if (matches.size() == 1) {
        return Result::Ok(matches[0]);
    }
    return Result::Error(parenlib::format("%s %s is an ambiguous prefix: %s",
                                          Key_type::to_string(k), word,
                                          String::concat(matches, {.sep = ", "})));
}

Result::t<std::pair<std::string, Flag::t>, std::string>
lookup_expand_with_aliases(const std::map<std::string, Flag::t>& flags, const std::string& word,
                           Key_type::t k) {
    // Built for every flag word, so it points at the flags rather than copying them.
    std::map<std::string, const Flag::t*> table;
    for (const auto& [name, f] : flags) {
        std::vector<std::string> keys{name};
        keys.insert(keys.end(), f.aliases.begin(), f.aliases.end());
        for (const std::string& key : keys) {
            if (!table.emplace(key, &f).second) {
                Plinth_printf::failwithf("multiple flags named %s", key);
            }
        }
    }
    auto found = lookup_expand(table, word, k);
    if (found.is_error()) {
        return Result::Error(found.error_value());
    }
    return Result::Ok(
        std::pair<std::string, Flag::t>(found.ok_value().first, *found.ok_value().second));
}

Path::t::t(std::initializer_list<std::string> words)
    : words_(Fqueue::detail::plist<std::string>::of_vector(words)) {}
Path::t::t(const std::vector<std::string>& words)
    : words_(Fqueue::detail::plist<std::string>::of_vector(words)) {}
std::vector<std::string> Path::t::words() const {
    return words_.to_vector();
}
Path::t Path::root() {
    const std::vector<std::string>& argv = Plinth_sys::argv();
    return {argv.empty() ? std::string() : Plinth_filename::basename(argv[0])};
}
Path::t Path::add(const t& p, const std::string& word) {
    return t(p.words_.cons(word));
}
std::vector<std::string> Path::commands(const t& p) {
    std::vector<std::string> words = p.words();
    std::reverse(words.begin(), words.end());
    return words;
}
std::string Path::to_string(const t& p) {
    return String::concat(commands(p), {.sep = " "});
}
std::string Path::to_string_dots(const t& p) {
    std::vector<std::string> words = commands(p);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        words[i] = ".";
    }
    return String::concat(words, {.sep = " "});
}
Path::t Path::pop_help(const t& p) {
    if (p.empty() || p.words_.head() != "help") {
        throw parenlib::Assert_failure("command", __LINE__, 0);
    }
    return t(p.words_.tail());
}

const Env::key<Path::t>& Keys::path() {
    static const auto k = key_create<Path::t>("path");
    return k;
}
const Env::key<std::vector<std::string>>& Keys::args() {
    static const auto k = key_create<std::vector<std::string>>("args");
    return k;
}
const Env::key<lazy_help>& Keys::help() {
    static const auto k = key_create<lazy_help>("help");
    return k;
}
const Env::key<std::map<std::string, Command::t>>& Keys::subcommands() {
    static const auto k = key_create<std::map<std::string, Command::t>>("subcommands");
    return k;
}

namespace Flag {

kind<bool> detail::no_arg_with(std::function<Env::t(const Env::t&)> extend) {
    return [extend](const std::string& name) {
        auto cell = std::make_shared<bool>(false);
        return kind_result<bool>{No_arg{[name, cell, extend](const Env::t& env) {
                                     Env::t next = extend(env);
                                     if (*cell) {
                                         die("flag %s passed more than once", name);
                                     }
                                     *cell = true;
                                     return next;
                                 }},
                                 [cell] { return *cell; }, true};
    };
}

kind<bool> no_arg() {
    return detail::no_arg_with([](const Env::t& env) { return env; });
}

kind<std::monostate> no_arg_abort(std::function<void()> exit) {
    return [exit](const std::string& name) {
        return kind_result<std::monostate>{
            No_arg{[exit](const Env::t& env) {
                exit();
                return env;
            }},
            [name]() -> std::monostate {
                Plinth_printf::failwithf("BUG! somehow no_arg_abort flag %s is being read", name);
            },
            true};
    };
}

kind<std::optional<std::vector<std::string>>> escape() {
    return [](const std::string&) {
        auto cell = std::make_shared<std::optional<std::vector<std::string>>>();
        return kind_result<std::optional<std::vector<std::string>>>{
            Rest{[cell](const std::vector<std::string>& words) { *cell = words; }},
            [cell] { return *cell; }, true};
    };
}

}  // namespace Flag

namespace Spec {

param<Env::t> detail::env() {
    return detail::of_value<Env::t>([](const Env::t& e) { return e; });
}
param<lazy_help> help() {
    return detail::lookup(Keys::help());
}
param<std::vector<std::string>> path() {
    return map(detail::lookup(Keys::path()), [](const Path::t& p) { return Path::commands(p); });
}
param<std::vector<std::string>> args() {
    return detail::lookup(Keys::args());
}

}  // namespace Spec

}  // namespace plinth::Command
