#include "base/plinth/lib/command/command_help.hpp"

#include <algorithm>

#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth::Command {

namespace {

using detail::print_stdout;

std::string unparagraphs(const std::vector<std::string>& ps) {
    return String::concat(ps, {.sep = "\n\n"});
}

std::string usage_line(const Path::t& path, const std::string& rest) {
    return "  " + Path::to_string(path) + rest;
}

std::vector<std::string> paragraphs(const std::string& summary, const std::string& usage,
                                    const readme& readme) {
    std::vector<std::string> ps{summary, usage};
    if (readme) {
        ps.push_back((*readme)());
    }
    return ps;
}

}  // namespace

std::vector<std::string> word_wrap(const std::string& text, size_t width) {
    std::vector<std::string> out;
    for (const std::string& line : String::split(text, '\n')) {
        std::string current;
        for (const std::string& word : String::split(line, ' ')) {
            if (word.empty()) {
                continue;
            }
            if (current.empty()) {
                current = word;
            } else if (current.size() + 1 + word.size() > width) {
                out.push_back(current);
                current = word;
            } else {
                current += " " + word;
            }
        }
        if (!current.empty()) {
            out.push_back(current);
        }
    }
    return out;
}

std::string Format::to_string(const std::vector<Format::row>& rows) {
    size_t m = 0;
    for (const Format::row& r : rows) {
        m = std::max(m, r.name.size());
    }
    const std::string indent(m + 4, ' ');
    const size_t width = 80 > m + 4 ? 80 - (m + 4) : 0;
    std::string out;
    auto lines = [&](const std::string& name, const std::string& doc) {
        std::vector<std::string> wrapped = word_wrap(doc, width);
        if (wrapped.empty()) {
            out += "  " + name + "\n";
            return;
        }
        out += "  " + name + std::string(m - name.size(), ' ') + "  " + wrapped[0] + "\n";
        for (size_t i = 1; i < wrapped.size(); ++i) {
            out += indent + wrapped[i] + "\n";
        }
    };
    for (const Format::row& r : rows) {
        lines(r.name, r.doc);
        if (r.aliases.size() == 1) {
            lines("", "(alias: " + r.aliases[0] + ")");
        } else if (!r.aliases.empty()) {
            lines("", "(aliases: " + String::concat(r.aliases, {.sep = ", "}) + ")");
        }
    }
    return out;
}

int help_screen_compare(const std::string& a, const std::string& b) {
    for (const char* last : {"[-help]", "[-version]", "[-build-info]", "help", "version"}) {
        if (b == last) {
            return -1;
        }
        if (a == last) {
            return 1;
        }
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::vector<Format::row> Format::sort(std::vector<Format::row> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const row& a, const row& b) {
        return help_screen_compare(a.name, b.name) < 0;
    });
    return rows;
}

Format::row Flag::align(const t& f) {
    std::string left;
    std::string right;
    size_t space = f.doc.find(' ');
    if (space != std::string::npos && space > 0) {
        left = f.name + " " + f.doc.substr(0, space);
        right = f.doc.substr(space + 1);
    } else {
        left = f.name;
        right = String::strip(f.doc);
    }
    if (std::holds_alternative<Flag::Optional>(f.check_available)) {
        left = "[" + left + "]";
    }
    return {left, right, f.aliases};
}

std::vector<std::pair<std::string, std::string>> Flag::help(const t& f) {
    const std::string alias_text = "same as \"" + f.name + "\"";
    std::vector<std::pair<std::string, std::string>> out;
    if (String::is_prefix(f.doc, " ")) {
        out.emplace_back(f.name, String::lstrip(f.doc));
        for (const std::string& a : f.aliases) {
            out.emplace_back(a, alias_text);
        }
        return out;
    }
    size_t space = f.doc.find(' ');
    std::string arg = space == std::string::npos ? f.doc : f.doc.substr(0, space);
    std::string rest = space == std::string::npos ? "" : String::lstrip(f.doc.substr(space + 1));
    if (std::holds_alternative<Flag::Optional>(f.check_available)) {
        arg = "[" + arg + "]";
    }
    out.emplace_back(f.name + " " + arg, rest);
    for (const std::string& a : f.aliases) {
        out.emplace_back(a + " " + arg, alias_text);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> flags_help(const Base::t& b,
                                                            bool display_help_flags) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, f] : b.flags) {
        if (!display_help_flags && name == "-help") {
            continue;
        }
        for (auto& p : Flag::help(f)) {
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::string help_text(const Path::t& path, const Base::t& b) {
    std::vector<Format::row> rows;
    for (const auto& [name, f] : b.flags) {
        rows.push_back(Flag::align(f));
    }
    std::vector<std::string> ps =
        paragraphs(b.summary, usage_line(path, " " + Anons::Grammar::usage(b.usage)), b.readme);
    ps.push_back("=== flags ===");
    ps.push_back(Format::to_string(Format::sort(rows)));
    return unparagraphs(ps);
}

std::string group_help(const Path::t& path, const std::string& summary, const readme& readme,
                       const std::map<std::string, Command::t>& subcommands) {
    std::vector<Format::row> rows;
    for (const auto& [name, c] : subcommands) {
        rows.push_back({name, get_summary(c), {}});
    }
    std::vector<std::string> ps = paragraphs(summary, usage_line(path, " SUBCOMMAND"), readme);
    ps.push_back("=== subcommands ===\n\n" + Format::to_string(Format::sort(rows)));
    return unparagraphs(ps);
}

namespace {

struct listing_options {
    bool recursive;
    bool flags;
    std::function<std::string(const Path::t&)> printer;
};

Fqueue::t<Format::row> gather_map(const listing_options& o, Fqueue::t<Format::row> q,
                                  const std::map<std::string, Command::t>& m,
                                  const Path::t& prefix);

Fqueue::t<Format::row> gather_command(const listing_options& o, Fqueue::t<Format::row> q,
                                      const Command::t& c, const Path::t& prefix) {
    if (const auto* g = std::get_if<Group::t>(&c.node->v)) {
        return gather_map(o, std::move(q), g->subcommands, prefix);
    }
    if (!o.flags) {
        return q;
    }
    std::vector<Format::row> rows;
    for (const auto& [name, f] : std::get<Base::t>(c.node->v).flags) {
        rows.push_back(Flag::align(f));
    }
    for (Format::row r : Format::sort(rows)) {
        if (r.name == "[-help]") {
            continue;
        }
        r.name = o.printer(Path::add(prefix, r.name));
        q = Fqueue::enqueue(q, std::move(r));
    }
    return q;
}

// Recurses on the depth of the program's own command tree, never on outside input.
Fqueue::t<Format::row> gather_map(const listing_options& o, Fqueue::t<Format::row> q,
                                  const std::map<std::string, Command::t>& m,
                                  const Path::t& prefix) {
    std::vector<std::string> names;
    for (const auto& kv : m) {
        if (!(o.recursive && !prefix.empty() && kv.first == "help")) {
            names.push_back(kv.first);
        }
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return help_screen_compare(a, b) < 0;
    });
    for (const std::string& name : names) {
        const Command::t& c = m.at(name);
        Path::t path = Path::add(prefix, name);
        q = Fqueue::enqueue(q, Format::row{o.printer(path), get_summary(c), {}});
        if (o.recursive) {
            q = gather_command(o, std::move(q), c, path);
        }
    }
    return q;
}

}  // namespace

Command::t help_subcommand(const std::string& summary, const readme& readme) {
    using namespace Spec;
    auto spec = empty() +
                flag("-recursive", Flag::no_arg(), " show subcommands of subcommands, etc.") +
                flag("-flags", Flag::no_arg(), " show flags as well in recursive help") +
                flag("-expand-dots", Flag::no_arg(), " expand subcommands in recursive help") +
                Spec::detail::lookup(Keys::path()) + Spec::detail::env() +
                anon(Anons::maybe(Anons::named("SUBCOMMAND", Command::string())));
    auto main = [summary, readme](bool recursive, bool flags, bool expand_dots,
                                  const Path::t& help_path, const Env::t& env,
                                  const std::optional<std::string>& sub) {
        std::map<std::string, Command::t> subs = Univ_map::find_exn(env, Keys::subcommands());
        Path::t group_path = Path::pop_help(help_path);
        Path::t path = sub ? Path::add(group_path, *sub) : group_path;
        listing_options o{recursive, flags, expand_dots ? Path::to_string : Path::to_string_dots};
        auto listing = [&](const std::string& s, const Command::readme& r,
                           const std::map<std::string, Command::t>& m) {
            std::vector<Format::row> rows =
                Fqueue::to_list(gather_map(o, Fqueue::empty<Format::row>(), m, {}));
            std::vector<std::string> ps = paragraphs(s, usage_line(path, " SUBCOMMAND"), r);
            ps.push_back(flags ? "=== subcommands and flags ===" : "=== subcommands ===");
            ps.push_back(Format::to_string(rows));
            return unparagraphs(ps);
        };
        std::string text;
        if (!sub) {
            text = listing(summary, readme, subs);
        } else {
            auto it = subs.find(*sub);
            if (it == subs.end()) {
                die("unknown subcommand %s for command %s", *sub, Path::to_string(group_path));
            }
            if (const auto* g = std::get_if<Group::t>(&it->second.node->v)) {
                text = listing(g->summary, g->readme, g->subcommands);
            } else {
                text = help_text(path, std::get<Base::t>(it->second.node->v));
            }
        }
        print_stdout(text + "\n");
    };
    return basic("explain a given subcommand (perhaps recursively)", spec, main);
}

}  // namespace plinth::Command
