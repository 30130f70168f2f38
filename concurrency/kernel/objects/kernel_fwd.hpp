#pragma once

// Declarations of the kernel records that the scheduler record holds, so that it can be
// defined before them.

#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Tail {
template <typename T>
struct record;
template <typename T>
using t = Kernel_object::ref<record<T>>;
}  // namespace nimbic::Tail

namespace nimbic::Clock_event {
struct record;
using t = Kernel_object::ref<record>;
}  // namespace nimbic::Clock_event
