// A program run by the command framework's end-to-end tests: a group whose subcommands print
// what they were given.

#include <cstdio>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/init.hpp"
#include "base/plinth/lib/text/string.hpp"

using namespace plinth;
using namespace plinth::Command::Spec;

// A negative or zero count given to greet prints no hello line, but the files line still appears.
int main() {
    plinth::init();
    // The commands are built and run inside this callback, so an exception that leaves
    // Command::run passes through handle_uncaught instead of going straight out of main.
    Exn::handle_uncaught({.exit = true}, [] {
        auto print = [](const std::string& text) { std::fputs((text + "\n").c_str(), stdout); };
        // The parts stand in the order of the callback's parameters: name, then times, then files.
        // Change one side and the other must follow. Without -times the callback gets 1.
        auto greet = empty() + flag("-name", required(string()), " who") +
                     flag("-times", optional_with_default(int64_t{1}, int_()), "N how often") +
                     anon(sequence(named("FILE", file())));
        auto fail = empty() + flag("-message", required(string()), " what to raise");
        Command::run(Command::group(
            "toy commands",
            {{"greet", Command::basic("greet someone", greet,
                                      [print](const std::string& name, int64_t times,
                                              const std::vector<std::string>& files) {
                                          for (int64_t i = 0; i < times; ++i) {
                                              print("hello " + name);
                                          }
                                          // Two files x and y, for example, print as "files: x,y".
                                          print("files: " + String::concat(files, {.sep = ","}));
                                      })},
             {"fail", Command::basic("raise an exception", fail,
                                     [](const std::string& m) { throw parenlib::Failure(m); })}}));
    });
}
