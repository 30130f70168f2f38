// The board data file: its text cut into lines as the file reader cuts them either loads into
// a board or fails with one of the loader's four failures, nothing else. A loaded board's
// neighbour lookup works for every node exactly when no edge names an unknown id, and its
// text form reads back to the same board.
#include <string>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "fuzz/fuzz_target.hpp"
#include "game/board.hpp"

namespace {

namespace Graph = varadezoz_aro::Graph;

// Lines end at a newline, without it and one carriage return just before it; a last line
// without a newline is a line too.
std::vector<std::string> board_file_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool board_file_known_failure(const std::string& rendered) {
    for (const char* known : {"\"Option.value_exn None\"", "(Failure tl)",
                              "(Failure int_of_string)", "(Failure\"Unexpected node format\")"}) {
        if (rendered == known) {
            return true;
        }
    }
    return false;
}

bool board_file_has_id(const Graph::t& g, Graph::Node::Id::t id) {
    for (const Graph::Node::t& n : g.nodes) {
        if (n.id == id) {
            return true;
        }
    }
    return false;
}

// Every neighbour is a node of the board; a lookup fails exactly when an edge joins a known
// id to an unknown one (an edge of two unknown ids is met by no node's lookup).
void board_file_check_neighbours(const Graph::t& g) {
    bool half_known = false;
    for (const Graph::Edge::t& e : g.edges) {
        half_known =
            half_known || board_file_has_id(g, e.node_id1) != board_file_has_id(g, e.node_id2);
    }
    fuzz::require(!half_known || Graph::dangling_edge(g).has_value(),
                  "an edge to an unknown id is reported as dangling");
    bool not_found = false;
    for (const Graph::Node::t& n : g.nodes) {
        try {
            for (const Graph::Node::t& m : Graph::connected_nodes(g, n)) {
                fuzz::require(board_file_has_id(g, m.id), "a neighbour is a node of the board");
            }
        } catch (const parenlib::Not_found&) {
            not_found = true;
        }
    }
    fuzz::require(not_found == half_known,
                  "neighbours fail exactly on an edge from a known id to an unknown one");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(board_file) {
    Graph::t g;
    try {
        g = Graph::of_lines(board_file_lines(input));
    } catch (const std::exception& e) {
        const std::string rendered = parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
        fuzz::require(board_file_known_failure(rendered), "a board file fails as the loader says");
        return;
    }
    board_file_check_neighbours(g);
    for (Graph::mode m : {Graph::mode::Machine, Graph::mode::Hum}) {
        const std::string text = Graph::to_protocol(g, m);
        fuzz::require(!text.empty() && text.back() == '\n', "the text form ends in a newline");
        const std::string_view sexp = std::string_view(text).substr(0, text.size() - 1);
        fuzz::require(Graph::t_of_sexp(parenlib::Sexp::of_string(sexp)) == g,
                      "the text form reads back to the board");
    }
}
