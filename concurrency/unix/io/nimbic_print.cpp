/*
 * Forwards each print to the standard output or standard error writer, which is looked up on each
 * call; numbers become text first and then take the string path.
 */
#include "concurrency/unix/io/nimbic_print.hpp"

#include <string>

#include "base/plinth/lib/numbers/float.hpp"

namespace nimbic::Nimbic_print {

void print_char(char c) {
    Writer::write_char(Writer::stdout_(), c);
}
void prerr_char(char c) {
    Writer::write_char(Writer::stderr_(), c);
}
void print_string(std::string_view s) {
    Writer::write(Writer::stdout_(), s);
}
void prerr_string(std::string_view s) {
    Writer::write(Writer::stderr_(), s);
}
void print_int(int64_t i) {
    print_string(std::to_string(i));
}
void prerr_int(int64_t i) {
    prerr_string(std::to_string(i));
}
void print_float(double x) {
    print_string(plinth::Float::to_string(x));
}
void prerr_float(double x) {
    prerr_string(plinth::Float::to_string(x));
}
void printf(const char* fmt) {
    // The getter itself is passed, and `do_printf` calls it. Even without arguments the text goes
    // through `parenlib::format` and is not written verbatim.
    detail::do_printf(Writer::stdout_, fmt);
}
void print_endline(std::string_view s) {
    print_string(s);
    print_newline();
}
void prerr_endline(std::string_view s) {
    prerr_string(s);
    prerr_newline();
}
void print_newline() {
    print_char('\n');
}
void prerr_newline() {
    prerr_char('\n');
}

}  // namespace nimbic::Nimbic_print
