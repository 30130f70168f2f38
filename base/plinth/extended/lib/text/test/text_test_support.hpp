#pragma once

// Helpers of the text tests: what an operation writes on a channel, read back.

#include <cstdio>
#include <functional>
#include <string>

namespace plinth_extended::text_test {

// Everything `write` puts on a fresh temporary file.
inline std::string written(const std::function<void(std::FILE*)>& write) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) {
        return "<no temporary file>";
    }
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

}  // namespace plinth_extended::text_test
