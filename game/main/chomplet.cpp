// The chomplet program: a referee server and a random player of the game.

#include "game/entry_point.hpp"

int main() {
    varadezoz_aro::Entry_point::main();
    return 0;
}
