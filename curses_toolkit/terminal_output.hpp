#pragma once

// Keeps the scheduler thread from waiting on the terminal. While captured, what curses writes
// on its descriptor is kept in memory, and a pool thread writes it to the terminal: a stalled
// terminal (flow control, a slow link, a paused multiplexer) holds up that thread alone. One
// write is under way at a time; what curses writes meanwhile is kept for the next. Scheduler
// thread only.

#include <functional>

namespace tolvar_curses::Terminal_output {

// From now on what is written on `fd`, a descriptor on the terminal, is kept in memory.
// Failure when no memory file can be had.
void capture(int fd);
// Gives the descriptor its terminal back, once everything kept or on its way is written,
// waiting for it.
void release();
// Whether a write to the terminal is under way.
bool writing();
// Unless a write is under way or nothing is kept: writes what is kept, on a pool thread, and
// calls `written` in a scheduler job once the terminal has taken it.
void send(std::function<void()> written);

}  // namespace tolvar_curses::Terminal_output
