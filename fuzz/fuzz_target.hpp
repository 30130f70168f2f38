#pragma once
// A fuzz target: CHOMPLET_FUZZ_TARGET(name) { ... } is the body run on one input, `input`.
// Under the clang fuzz build each target is its own libFuzzer program; otherwise every target
// registers with the replay program, which runs the committed corpora under ctest.
//
// A target returns normally for every input its reader handles, accepted or refused; it calls
// `fuzz::require` for each property the reader promises, and lets anything unexpected (an
// exception of another kind, a sanitizer report) end the run, which marks the input as a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Initialises the library stack the target links once, as the program does.
void init();

// Ends the run with `what` on standard error, and the exception being handled, if any: the
// input broke a property of its reader.
[[noreturn]] void fail(std::string_view what);

inline void require(bool holds, std::string_view what) {
    if (!holds) {
        fail(what);
    }
}

using target_body = void (*)(std::string_view input);

// Adds a target to the replay program's table.
struct registration {
    registration(std::string_view name, target_body body);
};

}  // namespace fuzz

#ifdef CHOMPLET_FUZZ_LIBFUZZER
#define CHOMPLET_FUZZ_TARGET(name)                                                                 \
    static void name##_fuzz_body(std::string_view input);                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                           \
        fuzz::init();                                                                              \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        name##_fuzz_body(std::string_view(reinterpret_cast<const char*>(data), size));             \
        return 0;                                                                                  \
    }                                                                                              \
    static void name##_fuzz_body(std::string_view input)
#else
#define CHOMPLET_FUZZ_TARGET(name)                                                                 \
    static void name##_fuzz_body(std::string_view input);                                          \
    static const fuzz::registration name##_fuzz_registration{#name, &name##_fuzz_body};            \
    static void name##_fuzz_body(std::string_view input)
#endif
