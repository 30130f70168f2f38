// A line of the game protocol, read as the server reads a player's lines (a team name, a move)
// and as a player reads the server's (a state or a result): it converts, or fails with the
// parser's error or the conversion error, nothing else. The server's own view of a move line
// agrees with the conversion, and a converted value writes back to a line that reads back to
// it and writes the same line again.
#include <optional>
#include <string>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "fuzz/fuzz_target.hpp"
#include "game/communication.hpp"

namespace {

namespace Communication = varadezoz_aro::Communication;
namespace Sexp = parenlib::Sexp;

// The value of the line converted by `of_sexp`, or none when the line is refused as the
// protocol says a line is: not one S-expression, or not of the expected shape.
template <typename F>
auto game_line_convert(const std::string& line, F of_sexp)
    -> std::optional<decltype(of_sexp(Sexp::t{}))> {
    try {
        return of_sexp(Sexp::of_string(line));
    } catch (const Sexp::Parse_error&) {
    } catch (const parenlib::Failure&) {
        // No S-expression, or more than one.
    } catch (const parenlib::Conv::Of_sexp_error&) {
    }
    return std::nullopt;
}

// The value's line reads back to the value, and is the line of what it reads back to.
template <typename T, typename To, typename Of>
void game_line_writes_back(const T& value, To sexp_of, Of of_sexp) {
    const std::string line = Sexp::to_string_mach(sexp_of(value));
    fuzz::require(line.find('\n') == std::string::npos, "a written line holds no newline");
    const T again = of_sexp(Sexp::of_string(line));
    fuzz::require(again == value, "a written line reads back to its value");
    fuzz::require(Sexp::to_string_mach(sexp_of(again)) == line, "a written line writes again");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(game_line) {
    namespace To_server = Communication::Client_to_server;
    const std::string line(input);

    auto name = game_line_convert(
        line, [](const Sexp::t& s) { return To_server::Team_name::t_of_sexp(s); });
    if (name) {
        game_line_writes_back(*name, To_server::Team_name::sexp_of_t,
                              [](const Sexp::t& s) { return To_server::Team_name::t_of_sexp(s); });
    }

    auto move =
        game_line_convert(line, [](const Sexp::t& s) { return To_server::Move::t_of_sexp(s); });
    fuzz::require(Communication::Server_to_client::move_of_line(
                      varadezoz_aro::Line_channel::Line{line}) == move,
                  "the server's move of a line is the line's conversion");
    if (move) {
        game_line_writes_back(*move, To_server::Move::sexp_of_t,
                              [](const Sexp::t& s) { return To_server::Move::t_of_sexp(s); });
    }

    try {
        Communication::Client_to_server::server_line_of_text(line);
    } catch (const Sexp::Parse_error&) {
    } catch (const parenlib::Failure&) {
    } catch (const parenlib::Conv::Of_sexp_error&) {
    }
}
