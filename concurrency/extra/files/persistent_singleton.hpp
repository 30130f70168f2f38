#pragma once

// One value of a program kept in a file between runs, with a run that ended without saving it
// detected: loading leaves the mark "()" in the file, and only a save replaces the mark by the
// value. A load that finds the mark fails instead of handing out a stale value. The file holds
// one S-expression in human form and a newline, and is replaced as a whole.

#include <mutex>
#include <optional>
#include <string>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader_sexp.hpp"
#include "concurrency/unix/io/writer_file.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"

namespace nimbic::Persistent_singleton {

using plinth::unit;

// Z describes the value: `using t`, static `t_of_sexp` and `sexp_of_t`.
template <typename Z>
struct Make {
    using value = typename Z::t;

    // Carries the file name.
    class Can_not_determine_whether_file_exists
        : public parenlib::Exn_magic::exn<Can_not_determine_whether_file_exists, std::string> {
        using base = parenlib::Exn_magic::exn<Can_not_determine_whether_file_exists, std::string>;

    public:
        using base::base;
    };
    class Can_not_load_due_to_unclean_shutdown
        : public parenlib::Exn_magic::exn<Can_not_load_due_to_unclean_shutdown, std::string> {
        using base = parenlib::Exn_magic::exn<Can_not_load_due_to_unclean_shutdown, std::string>;

    public:
        using base::base;
    };

    // The saved value, or `default_value` when there is no file. Failures (the file's
    // existence unknown, a run that loaded and never saved, a file that does not convert) go
    // to the monitor current at the call, and the result is then never determined; the mark
    // is written unless the existence is unknown or the file does not convert.
    static Deferred::t<value> load(const std::string& file, value default_value) {
        register_exceptions();
        using Answer = plinth::Plinth_sys::answer;
        using saved = std::optional<value>;
        Deferred::t<saved> read = Deferred::bind(
            Nimbic_sys::file_exists(file),
            [file, default_value = std::move(default_value)](Answer a) -> Deferred::t<saved> {
                if (a == Answer::Unknown) {
                    throw Can_not_determine_whether_file_exists(file);
                }
                if (a == Answer::No) {
                    return Deferred::return_(saved(default_value));
                }
                return Reader::load_sexp_exn<saved>(file, [](const parenlib::Sexp::t& s) {
                    return parenlib::Conv::option_of_sexp(Z::t_of_sexp, s);
                });
            });
        return Deferred::bind(read, [file](const saved& v) {
            return Deferred::map(write(file, std::nullopt), [file, v](unit) {
                if (!v) {
                    throw Can_not_load_due_to_unclean_shutdown(file);
                }
                return *v;
            });
        });
    }

    // Determined once the file has been replaced.
    static Deferred::t<unit> save(const std::string& file, const value& v) {
        register_exceptions();
        return write(file, v);
    }

private:
    static Deferred::t<unit> write(const std::string& file, const std::optional<value>& v) {
        return Writer::save_sexp(file, parenlib::Conv::sexp_of_option(Z::sexp_of_t, v));
    }
    static void register_exceptions() {
        static std::once_flag once;
        std::call_once(once, [] {
            using parenlib::Conv::sexp_of_string;
            parenlib::Exn_magic::register1<Can_not_determine_whether_file_exists>(
                "persistent_singleton.Make.Can_not_determine_whether_file_exists", sexp_of_string);
            parenlib::Exn_magic::register1<Can_not_load_due_to_unclean_shutdown>(
                "persistent_singleton.Make.Can_not_load_due_to_unclean_shutdown", sexp_of_string);
        });
    }
};

}  // namespace nimbic::Persistent_singleton
