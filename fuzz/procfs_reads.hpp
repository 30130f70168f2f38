#pragma once
// What the targets of the process-filesystem readers share: a fixture tree of their own to
// point the readers' root at, never the live /proc; the exceptions those readers document;
// and the check that a record read prints to an S-expression that reads back to the same one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "fuzz/fuzz_target.hpp"

namespace fuzz::Procfs_reads {

// A folder of this run's own under the temporary folder, made once, emptied for each input,
// and removed with the program's statics (a run ended by a fault keeps it, with the input).
inline const std::filesystem::path& root() {
    struct folder {
        std::filesystem::path dir;
        folder() {
            std::string tmpl =
                (std::filesystem::temp_directory_path() / "fuzz-procfs-XXXXXX").string();
            if (::mkdtemp(tmpl.data()) == nullptr) {
                fail("cannot make the fixture folder");
            }
            dir = tmpl;
        }
        folder(const folder&) = delete;
        folder& operator=(const folder&) = delete;
        ~folder() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const folder made;
    return made.dir;
}

// An empty fixture tree.
inline std::string fresh_root() {
    const std::filesystem::path& dir = root();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::remove_all(entry.path());
    }
    return dir.string();
}

// Writes `text` to the file `name` (with its folders) under the fixture tree.
inline void put(std::string_view name, std::string_view text) {
    const std::filesystem::path file = root() / name;
    std::filesystem::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    require(f != nullptr, "a fixture file opens");
    require(std::fwrite(text.data(), 1, text.size(), f) == text.size(),
            "a fixture file is written");
    std::fclose(f);
}

// What `read` returns, or nothing when it raises one of the exceptions the readers document:
// the parsers' failures, a missing field or file (the absent option's error too), the end of the
// text, a refused process id or a conversion error. Anything else escapes and ends the run.
template <typename Read>
auto documented(Read read) -> std::optional<std::invoke_result_t<Read&>> {
    try {
        return read();
    } catch (const parenlib::Failure&) {
    } catch (const parenlib::Invalid_argument&) {
    } catch (const parenlib::Not_found&) {
    } catch (const parenlib::End_of_file&) {
    } catch (const parenlib::Sys_error&) {
    } catch (const parenlib::Scanf::Scan_failure&) {
    } catch (const parenlib::Conv::Of_sexp_error&) {
    } catch (const plinth::Pid::Pid_must_be_positive&) {
    } catch (const plinth::Plinth_unix::Unix_error&) {
    } catch (const plinth::Info::Exn&) {
    }
    return std::nullopt;
}

// The record's S-expression reads back to a record that prints the same.
template <typename T, typename Sexp_of, typename Of_sexp>
void reads_back(const T& v, Sexp_of sexp_of, Of_sexp of_sexp) {
    const parenlib::Sexp::t s = sexp_of(v);
    const T again = of_sexp(s);
    require(parenlib::Sexp::to_string_mach(sexp_of(again)) == parenlib::Sexp::to_string_mach(s),
            "a record's S-expression reads back equal");
}

}  // namespace fuzz::Procfs_reads
