#pragma once

// The small formatted reader of the process-filesystem texts: a format of integer conversions,
// blanks and literal bytes, applied to the start of a text.

#include <cstdint>
#include <string_view>
#include <vector>

namespace plinth_extended::Procfs::detail {

// The integers of the format's conversions, in order: "%d" an optional sign, then decimal
// digits within the native int's range; "%Lu" decimal digits within the signed 64-bit range;
// "%2x" one or two hexadecimal digits of either case. A blank of the format matches any run,
// empty included, of blanks, tabs, line feeds and carriage returns; any other byte of the
// format matches itself. Text after the last conversion is ignored. Raises
// Scanf::Scan_failure when a byte does not match, End_of_file when the text ends first.
std::vector<int64_t> scan_ints(std::string_view text, std::string_view format);

}  // namespace plinth_extended::Procfs::detail
