#include "base/sexp/io/save.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Sexp {

namespace {

// Temporary names come from one process-wide generator seeded from the system's entropy.
uint32_t draw_24_bits() {
    static std::mutex lock;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard guard(lock);
    return gen() & 0xFFFFFFu;
}

std::string temp_file_name(const std::string& prefix) {
    return prefix + format("%06x", draw_24_bits()) + "tmp";
}

[[noreturn]] void raise_sys_error(const std::string& what, int err) {
    throw Sys_error(what + ": " + std::strerror(err));
}

// Opens a new file beside `target` with create-exclusive semantics; after 1001 failed tries
// the last system error is raised.
std::pair<int, std::string> open_temp_file(const std::string& target, int perm) {
    int err = 0;
    std::string name;
    for (int attempt = 0; attempt <= 1000; ++attempt) {
        name = temp_file_name(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perm);
        if (fd >= 0) {
            return {fd, name};
        }
        err = errno;
    }
    raise_sys_error(name, err);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Sys_error(std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void save_of_output(const std::string& file, const std::string& content, int perm) {
    // A name holding a NUL names no file: cut there, the save would replace another one.
    if (file.find('\0') != std::string::npos) {
        raise_sys_error(file, ENOENT);
    }
    auto [fd, temp] = open_temp_file(file, perm);
    try {
        write_all(fd, content);
        const int rc = ::close(fd);
        fd = -1;
        if (rc != 0) {
            throw Sys_error(std::strerror(errno));
        }
    } catch (...) {
        // Clean up quietly and report the first failure; the target is untouched.
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        raise_sys_error(temp + " -> " + file, errno);
    }
}

// The value in the form `write` gives, then a newline.
template <typename Write>
void output_sexp_nl(Write write, std::string& out, const t& s) {
    write(out, s);
    out.push_back('\n');
}

template <typename Write>
void output_sexps_nl(Write write, std::string& out, const std::vector<t>& values) {
    for (const t& s : values) {
        output_sexp_nl(write, out, s);
    }
}

void hum(std::string& out, const t& s) {
    to_buffer_hum(out, s);
}

void mach(std::string& out, const t& s) {
    to_buffer_mach(out, s);
}

}  // namespace

void save_hum(const std::string& file, const t& s, const save_options& o) {
    std::string content;
    output_sexp_nl(hum, content, s);
    save_of_output(file, content, o.perm);
}

void save_mach(const std::string& file, const t& s, const save_options& o) {
    save_of_output(file, to_string_mach(s), o.perm);
}

void save_sexps_hum(const std::string& file, const std::vector<t>& values, const save_options& o) {
    std::string content;
    output_sexps_nl(hum, content, values);
    save_of_output(file, content, o.perm);
}

void save_sexps_mach(const std::string& file, const std::vector<t>& values, const save_options& o) {
    std::string content;
    output_sexps_nl(mach, content, values);
    save_of_output(file, content, o.perm);
}

}  // namespace parenlib::Sexp
