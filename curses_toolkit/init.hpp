#pragma once

namespace tolvar_curses {
// Initialises the terminal widget toolkit once, after the libraries it uses; later calls do
// nothing.
void init();
}  // namespace tolvar_curses
