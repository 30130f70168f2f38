#pragma once

// The group of helper threads that the blocking calls of an execution context use. The thread
// pool defines the groups; the kernel only stores them in contexts and prints them.

#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Work_group {

class record : public Kernel_object::t {
public:
    virtual parenlib::Sexp::t sexp() const = 0;
};
using t = Kernel_object::ref<record>;

inline parenlib::Sexp::t sexp_of_t(const t& w) {
    return w->sexp();
}

}  // namespace nimbic::Work_group
