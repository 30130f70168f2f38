#pragma once

// The narrow channel layer of the S-expression readers, loaders and printers: C standard
// streams (`std::FILE*`), until the operating-system layer provides channels. Every failure
// of the system is raised as Sys_error with the system's message.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace parenlib::Sexp::Channel {

// The next byte; raises End_of_file at the end of the stream.
unsigned char input_byte(std::FILE* ic);
// Gives back the byte just read by `input_byte`, so the next read returns it again.
void unread_byte(std::FILE* ic, unsigned char c);
// Reads up to `n` bytes into `buf`; 0 at the end of the stream.
int64_t input_into(std::FILE* ic, char* buf, int64_t n);
// Reads between 1 and `n` bytes into `buf`, waiting only for the first: the rest are what the
// stream already holds. 0 at the end of the stream.
int64_t input_some(std::FILE* ic, char* buf, int64_t n);
// Writes all of `bytes`; no flush.
void output_string(std::FILE* oc, std::string_view bytes);
// Opens `file` for reading; raises Sys_error "<file>: <message>".
std::FILE* open_in(const std::string& file);
// Closes `ic`; raises Sys_error when the close fails.
void close_in(std::FILE* ic);
// Closes `ic`, ignoring any failure (clean-up after another failure).
void close_in_noerr(std::FILE* ic) noexcept;

}  // namespace parenlib::Sexp::Channel
