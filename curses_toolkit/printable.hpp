#pragma once

// Text as it may reach the terminal. Outside text (a name a peer chose, say) is drawn, never
// obeyed: each byte a terminal could act on becomes '?', one byte for one, so that widths and
// clipping stay as laid out. Such bytes are the C0 controls, DEL, every byte of an invalid
// UTF-8 sequence (a lone 0x80 .. 0x9f is a C1 control to an 8-bit terminal) and both bytes of
// a C1 control encoded in UTF-8. Valid UTF-8 text otherwise passes unchanged.

#include <string>
#include <string_view>

namespace tolvar_curses::Printable {

std::string of_text(std::string_view text);

}  // namespace tolvar_curses::Printable
