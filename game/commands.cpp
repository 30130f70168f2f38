/*
 * Declares the flags of the two subcommands, ties them to the bodies passed in as `main`, and puts
 * both commands under one group. Each function only builds a command value; the body gets the
 * parsed flags later, when the command line is run.
 */
#include "game/commands.hpp"

namespace varadezoz_aro {

using namespace plinth::Command::Spec;
namespace Command = plinth::Command;

Command::t Client::command_of(main_fn main) {
    // The flags stand in the order of `main`'s parameters. Port and number of chomplets are both
    // int64_t, so swapping those two lines would still compile and hand each value to the wrong
    // parameter.
    auto spec = empty() + flag("-team-name", required(string()), " team name") +
                flag("-port", required(int_()), " port") +
                flag("-num-chomplets", required(int_()), " number of chomplets to place") +
                flag("-move-time", optional_with_default(0.0, float_()),
                     " optional number of seconds for client to take to complete a move");
    return Command::basic(
        "Play random game -> all communication to server also gets written to stdout", spec,
        std::move(main));
}

Command::t Server::command_of(main_fn main) {
    auto spec =
        empty() + flag("-data-file", required(string()), " data file") +
        flag("-port", required(int_()), " port") +
        flag("-num-chomplets", required(int_()), " number of chomplets to place") +
        flag("-protocol-log-file-team-1", optional_with_default(std::string("/dev/null"), string()),
             " optional file to log all writing to team1") +
        flag("-protocol-log-file-team-2", optional_with_default(std::string("/dev/null"), string()),
             " optional file to log all writing to team2") +
        flag("-time-delay", required(float_()),
             " time delay between moves (does not count towards timers)");
    return Command::basic("Chomplet Server", spec, std::move(main));
}

Command::t Commands::group(const Command::t& client, const Command::t& server) {
    return Command::group("Chomplet server & client", {{"client", client}, {"server", server}});
}

}  // namespace varadezoz_aro
