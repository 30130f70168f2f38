#pragma once

// The process-wide list of the names of pretty-printer functions, registered by modules while
// the libraries initialise. Nothing is ever removed.

#include <string>
#include <vector>

namespace plinth::Pretty_printer {

// Adds `name` at the front of the list (`register` is a C++ keyword).
void register_(std::string name);
// The names, most recent first; initially just "Parenlib.Sexp.pp_hum".
std::vector<std::string> all();

}  // namespace plinth::Pretty_printer
