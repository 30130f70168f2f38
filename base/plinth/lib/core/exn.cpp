#include "base/plinth/lib/core/exn.hpp"

#include <cstdio>
#include <vector>

#include "base/plinth/lib/core/exn_report.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/common.hpp"

namespace plinth::Exn {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

constexpr std::string_view report_header = "Uncaught exception:\n  \n  ";

// The registered rendering of `e`, without the registry's fallback.
std::optional<parenlib::Sexp::t> registered_rendering(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return parenlib::Conv::sexp_of_exn_opt(x);
    } catch (...) {
        // Not a standard exception: nothing can be registered for it.
        return std::nullopt;
    }
}

// The run-time name of an exception without a rendering, as the registry's fallback shows it.
std::string runtime_name(const std::exception_ptr& e) {
    return parenlib::Conv::sexp_of_exn(e).items()[0].text();
}

// The name used when rendering `e` failed: computed without any registered converter.
std::string unrendered_name(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const parenlib::Exception& x) {
        return x.generic_text();
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        // Nothing more is known of it.
        return "unknown";
    }
}

// The report up to its final empty line. The report is one box indented by 2 with the
// rendering in a box of its own from column 2; laying the rendering out from column 0 within
// a margin 2 columns narrower, then indenting its continuation lines by 2, gives the same
// lines.
std::string report_text(const std::exception_ptr& e) {
    std::string out(report_header);
    if (auto s = registered_rendering(e)) {
        std::string rendering;
        parenlib::Pretty::t engine(rendering, {.margin = 76, .max_indent = 66});
        parenlib::Sexp::pp_hum(engine, *s);
        engine.flush();
        for (char c : rendering) {
            out += c;
            if (c == '\n') {
                out += "  ";
            }
        }
    } else {
        out += runtime_name(e);
    }
    out += "\n\n";
    return out;
}

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Step 3 of the report: the backtrace taken before printing, unflushed.
void write_backtrace(const std::string& backtrace) {
    if (parenlib::record_backtraces()) {
        write_stderr(backtrace);
    }
}

}  // namespace

void reraise(const std::exception_ptr& e, std::string text) {
    throw Reraised(std::move(text), e);
}

parenlib::Sexp::t sexp_of_t(const std::exception_ptr& e) {
    return parenlib::Conv::sexp_of_exn(e);
}

std::string to_string(const std::exception_ptr& e) {
    return parenlib::Sexp::to_string_hum(sexp_of_t(e), 2);
}

std::string to_string_for_report(const std::exception_ptr& e) {
    try {
        return to_string(e);
    } catch (...) {
        // The report shows the exception that escaped, not the rendering's own failure.
        return unrendered_name(e);
    }
}

void pp(parenlib::Pretty::t& engine, const std::exception_ptr& e) {
    if (auto s = registered_rendering(e)) {
        parenlib::Sexp::pp_hum(engine, *s);
    } else {
        engine.text(runtime_name(e));
    }
}

std::string backtrace_of(const std::exception_ptr& e) {
    if (e == nullptr) {
        return std::string();
    }
    try {
        std::rethrow_exception(e);
    } catch (const parenlib::Exception& x) {
        return x.backtrace() != nullptr ? *x.backtrace() : std::string();
    } catch (...) {
        // Exceptions from outside this system record no backtrace.
        return std::string();
    }
}

std::string backtrace() {
    return backtrace_of(std::current_exception());
}

void handle_uncaught(handle_uncaught_options options, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        std::exception_ptr e = std::current_exception();
        if (options.exit) {
            detail::report_uncaught_and_exit(e);
        }
        std::string backtrace = backtrace_of(e);
        // A failing rendering leaves here before anything is written.
        write_stderr(report_text(e));
        std::fflush(stderr);
        write_backtrace(backtrace);
    }
}

void detail::report_uncaught_and_exit(const std::exception_ptr& e) {
    // A thread that finds the end taken waits: this path also runs on the main thread and on
    // the signal delivery thread, which cannot end as a worker can.
    Process_exit::fail([&e] {
        std::string report;
        try {
            report = report_text(e);
        } catch (...) {
            // The process ends with status 1 all the same; the rendering's own failure is
            // dropped in favour of the exception that escaped.
            report = std::string(report_header) + unrendered_name(e) + "\n\n";
        }
        if (parenlib::record_backtraces()) {
            report += backtrace_of(e);
        }
        return report;
    });
}

void detail::finish_failed_body(std::exception_ptr body, const std::function<void()>& fin) {
    try {
        fin();
    } catch (...) {
        throw Finally(std::move(body), std::current_exception());
    }
    std::rethrow_exception(body);
}

void detail::register_exn_converters() {
    using parenlib::Conv::Exn_converter::add_auto;
    add_auto<Finally>(
        [](const Finally& e) {
            return list({atom("exn.Finally"), parenlib::Conv::sexp_of_exn(e.body()),
                         parenlib::Conv::sexp_of_exn(e.finaliser())});
        },
        [](const Finally& e) {
            return std::vector{e.body(), e.finaliser()};
        });
    add_auto<Reraised>(
        [](const Reraised& e) {
            return list(
                {atom("exn.Reraised"), atom(e.text()), parenlib::Conv::sexp_of_exn(e.inner())});
        },
        [](const Reraised& e) { return std::vector{e.inner()}; });
    // The binary library's read failures, over its own forms: the code as its text.
    namespace Common = wirepack::Common;
    add_auto<Common::Read_exc>(
        [](const Common::Read_exc& e) {
            return list({atom("Wirepack.Common.Read_exc"), parenlib::Conv::sexp_of_exn(e.inner()),
                         parenlib::Conv::sexp_of_int64(e.position())});
        },
        [](const Common::Read_exc& e) { return std::vector{e.inner()}; });
    add_auto<Common::Read_error>([](const Common::Read_error& e) {
        return list({atom("Wirepack.Common.Read_error"),
                     atom(Common::Read_error_code::to_string(e.code())),
                     parenlib::Conv::sexp_of_int64(e.position())});
    });
    add_auto<wirepack::Unsafe_read_c::Error>([](const wirepack::Unsafe_read_c::Error& e) {
        return list({atom("Wirepack.Common.Read_error"),
                     atom(Common::Read_error_code::to_string(e.code()))});
    });
    Pretty_printer::register_("Plinth.Exn.pp");
}

}  // namespace plinth::Exn
