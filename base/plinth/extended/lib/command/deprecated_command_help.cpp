/*
 * Builds the help texts for a group of subcommands: the plain listing, the help of the help
 * subcommand itself and the recursive listing of the tree below. Each collects its choices, as
 * name and description rows or as bare names, and passes them to one shared renderer for the final
 * layout. Rows are first laid out in two columns fitted to the terminal width. The same ordering
 * is used throughout, with names that begin with "help" last.
 */
#include "base/plinth/extended/lib/command/deprecated_command_help.hpp"

#include <algorithm>

#include "base/plinth/extended/lib/text/console.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"

namespace plinth_extended::Deprecated_command::Help {

namespace {

int64_t terminal_width() {
    Console::width_t w = Console::width();
    if (const auto* c = std::get_if<Console::Cols>(&w)) {
        return c->n;
    }
    // Used when the console reports no column count, so the layout still has a width to work with.
    return 80;
}

std::string pad(const std::string& s, size_t n) {
    // Longer text is returned whole, never cut.
    return s.size() >= n ? s : s + std::string(n - s.size(), ' ');
}

bool less(const std::string& a, const std::string& b) {
    return subcommand_cmp(a, b) < 0;
}

std::vector<std::string> sorted_names(const Group& g) {
    std::vector<std::string> names;
    for (const auto& kv : g.subcommands) {
        names.push_back(kv.first);
    }
    std::stable_sort(names.begin(), names.end(), less);
    return names;
}

// Recurses on the depth of the program's own tree, never on outside input.
void rows_of(const std::string& name, const t& c, const std::string& prefix, bool show_flags,
             bool expand_dots, std::vector<row>& out) {
    // Without expand_dots each ancestor shrinks to a dot. A group "dump" under "db" under "tool"
    // is shown as ". . dump", or as "tool db dump" when expanded.
    const std::string below = prefix + (expand_dots ? name : ".") + " ";
    if (const auto* g = std::get_if<Group>(&c.node->v)) {
        // The group's own row goes in before its children, so the listing reads from the top down.
        out.emplace_back(prefix + name, g->summary);
        for (const std::string& n : sorted_names(*g)) {
            rows_of(n, g->subcommands.at(n), below, show_flags, expand_dots, out);
        }
        return;
    }
    // A basic command supplies its own rows, since only it knows its flags.
    for (auto& r : plinth::Command::Deprecated::help_recursive(
             name, show_flags, expand_dots, std::get<Basic>(c.node->v).command, prefix)) {
        out.push_back(std::move(r));
    }
}

}  // namespace

int subcommand_cmp(const std::string& a, const std::string& b) {
    const bool ha = a.starts_with("help");
    const bool hb = b.starts_with("help");
    // The prefix decides before the alphabet does: "zip" comes before "help", and so does "add".
    // Testing the prefix rather than the whole name also catches the "help [-r]" row that help
    // adds. Two names on the same side compare as plain strings.
    if (ha != hb) {
        return ha ? 1 : -1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int subcommand_cmp_fst(const row& a, const row& b) {
    return subcommand_cmp(a.first, b.first);
}

std::string render(const std::string& summary, const std::string& usage,
                   const plinth::Command::readme& readme, const std::string& choice_type,
                   const std::vector<std::string>& choice_lines) {
    std::string choices;
    // Without choices the heading is left out too, rather than printed above an empty section.
    if (!choice_lines.empty()) {
        std::string body;
        for (const std::string& l : choice_lines) {
            body += "  " + l + "\n";
        }
        choices = "\n  === " + choice_type + " ===\n\n" + body + "\n";
    }
    std::string readme_part = readme ? "\n" + (*readme)() + "\n" : "";
    return "\n" + summary + "\n\n  " + usage + "\n" + choices + readme_part;
}

std::vector<std::string> align(const std::vector<row>& rows) {
    if (rows.empty()) {
        return {};
    }
    size_t m = 0;
    for (const auto& [name, doc] : rows) {
        m = std::max(m, name.size());
    }
    // The 4 covers the two blanks between the columns and the two that render puts before each
    // line. With 80 columns and a longest name of 12, descriptions get 64. The floor of 30 keeps
    // them readable on a narrow terminal, at the price of lines wider than the screen.
    const int64_t d = std::max<int64_t>(30, terminal_width() - static_cast<int64_t>(m) - 4);
    std::vector<std::string> out;
    for (const auto& [name, doc] : rows) {
        std::vector<std::string> lines = Extended_string::line_break(doc, d);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only the first line of a description carries the name. The others get blanks of the
            // same width, so the text stays in its column.
            out.push_back(pad(i == 0 ? name : " ", m) + "  " + lines[i]);
        }
    }
    return out;
}

std::vector<std::string> sort_align(std::vector<row> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const row& a, const row& b) { return subcommand_cmp_fst(a, b) < 0; });
    return align(rows);
}

std::string help(const std::string& path, const Group& g) {
    // This row isn't taken from the group's subcommands; it is added by hand and sorts to the end
    // through its "help" prefix.
    std::vector<row> rows{{"help [-r]", "explain a given subcommand (perhaps recursively)"}};
    for (const auto& [name, c] : g.subcommands) {
        rows.emplace_back(name, summary(c));
    }
    return render(g.summary, path + " SUBCOMMAND", g.readme, "available subcommands",
                  sort_align(std::move(rows)));
}

std::string help_help(const std::string& path, const std::vector<std::string>& subcommands) {
    std::vector<std::string> names = subcommands;
    std::stable_sort(names.begin(), names.end(), less);
    // The usage spans several lines, and render indents only the first, so the later ones bring
    // their own two blanks.
    const std::string usage = path + " help [-r[ecursive] [-flags] [-expand-dots]] [SUBCOMMAND]\n" +
                              "  " + path + " -? [SUBCOMMAND]\n" + "  " + path +
                              " -?? [SUBCOMMAND]   # (shortcut for -help -r) \n" + "  " + path +
                              " -??? [SUBCOMMAND]  # (shortcut for -help -r -flags)";
    return render("explain " + path + " or one of its subcommands, perhaps recursively", usage,
                  std::nullopt, "available subcommands", names);
}

std::string help_recursive(const std::string& path, bool show_flags, bool expand_dots,
                           const Group& g) {
    std::vector<row> rows;
    // The walk takes a tree node, not a bare group, so the group is copied into a temporary one
    // that lives until this function returns.
    t self{std::make_shared<const node>(node{g})};
    rows_of(path, self, "", show_flags, expand_dots, rows);
    return render(g.summary, path + " SUBCOMMAND", g.readme,
                  show_flags ? "available subcommands and flags" : "available subcommands",
                  align(rows));
}

}  // namespace plinth_extended::Deprecated_command::Help
