#pragma once

// The field names of a printed record, for tests that hold a record's form against its fields.

#include <string>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace nimbic::test {

// The keys of a record form ((name value) ...), in order.
inline std::vector<std::string> record_form_keys(const parenlib::Sexp::t& form) {
    std::vector<std::string> out;
    for (const parenlib::Sexp::t& pair : form.items()) {
        out.push_back(pair.items()[0].text());
    }
    return out;
}

}  // namespace nimbic::test
