#pragma once

// The text of an exception in a report that must be written whatever the exception is: at a
// thread's top, by the timer's thread, at exit.

#include <exception>
#include <string>

namespace plinth::Exn {

// `to_string` of the exception; when rendering it raises, its generic text, made without any
// registered converter.
std::string to_string_for_report(const std::exception_ptr& e);

}  // namespace plinth::Exn
