/*
 * Parses the environment variable into a record of optional fields and answers the accessors from
 * it, falling back to a default for each field that was left out. `load` stores the parsed record
 * first and then derives from it the debug switches and the backtrace flag, which the header's
 * inline functions read directly. Until `load` has run, the accessors give the defaults and the
 * switches are off. The help text is generated from the same default record and tag names, so the
 * defaults it prints are those in force.
 */
#include "concurrency/kernel/core/config.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace nimbic::Config {

namespace File_descr_watcher {
// Gives the names in the order of the enumerators. A new watcher has to be added here, in the enum
// and in `list`, which supplies the allowed values shown in the help text.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("config.ml.File_descr_watcher.T.t", "Epoll", "Select");
}
parenlib::Sexp::t sexp_of_t(const t& w) {
    return parenlib::derived_sexp_of(w);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t w) {
    return parenlib::Sexp::to_string_mach(sexp_of_t(w));
}
t of_string(const std::string& s) {
    return t_of_sexp(parenlib::Sexp::of_string(s));
}
const std::vector<t>& list() {
    static const std::vector<t> all{t::Epoll, t::Select};
    return all;
}
}  // namespace File_descr_watcher

namespace {

namespace Debug_tag {
// A tag's position is its index in `debug_switch`, and the header's accessors use those positions
// as literals: Clock is 1, Fd is 2, Writer is 12. Inserting or moving a tag therefore means
// changing the accessors, `describe`, `count` and the size of the array together.
enum class t {
    All,
    Clock,
    Fd,
    File_descr_watcher,
    Interruptor,
    Monitor,
    Parallel,
    Reader,
    Run_job,
    Scheduler,
    Thread_pool,
    Thread_safe,
    Writer
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("config.ml.Debug_tag.T.t", "All", "Clock", "Fd",
                                    "File_descr_watcher", "Interruptor", "Monitor", "Parallel",
                                    "Reader", "Run_job", "Scheduler", "Thread_pool", "Thread_safe",
                                    "Writer");
}
// Includes All, and must equal both the number of enumerators and the length of `debug_switch`,
// since it bounds the loops that cast an index to a tag or write a switch.
constexpr int count = 13;
std::string to_string(t tag) {
    return parenlib::Sexp::to_string_mach(parenlib::derived_sexp_of(tag));
}
}  // namespace Debug_tag

// The configuration as written: an empty optional means that the field was left out, not that it
// has its default. Defaults are filled in only when a field is read, by `resolve`.
struct record {
    std::optional<bool> check_invariants;
    std::optional<bool> detect_invalid_access_from_thread;
    std::optional<int64_t> epoll_max_ready_events;
    std::optional<File_descr_watcher::t> file_descr_watcher;
    std::optional<int64_t> max_num_open_file_descrs;
    std::optional<int64_t> max_num_threads;
    std::optional<std::vector<Debug_tag::t>> print_debug_messages_for;
    std::optional<bool> record_backtraces;
};
// Maps each field's name in the S-expression to its member. `sexp_option` is what lets a field be
// absent, so a new field needs it too if older values are to remain valid.
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>(
        "config.ml.t", field("check_invariants", &record::check_invariants).sexp_option(),
        field("detect_invalid_access_from_thread", &record::detect_invalid_access_from_thread)
            .sexp_option(),
        field("epoll_max_ready_events", &record::epoll_max_ready_events).sexp_option(),
        field("file_descr_watcher", &record::file_descr_watcher).sexp_option(),
        field("max_num_open_file_descrs", &record::max_num_open_file_descrs).sexp_option(),
        field("max_num_threads", &record::max_num_threads).sexp_option(),
        field("print_debug_messages_for", &record::print_debug_messages_for).sexp_option(),
        field("record_backtraces", &record::record_backtraces).sexp_option());
}

// Every field must hold a value here, because `resolve` and `field_descriptions` dereference them
// without a test. The initializers are positional and follow the order of the members in `record`.
const record& default_record() {
    static const record r{
        false, false, 256, File_descr_watcher::t::Select, 1024, 50, std::vector<Debug_tag::t>{},
        false};
    return r;
}
// Only illustrates the syntax in the help text. Its values are not defaults: it shows
// `check_invariants` as true, for instance, while the default is false.
const record& example_record() {
    static const record r{true,
                          true,
                          256,
                          File_descr_watcher::t::Select,
                          1024,
                          50,
                          std::vector<Debug_tag::t>{Debug_tag::t::Fd, Debug_tag::t::Scheduler},
                          false};
    return r;
}

// The parsed record, fixed by `load`.
record& parsed() {
    // Starts with all fields empty, which is why an accessor called before `load` returns the
    // default.
    static record r;
    return r;
}

// The member pointer picks the same field from both records. With the value `((max_num_threads
// 20))`, `max_num_threads` gives 20, while `max_num_open_file_descrs` is empty in the parsed
// record and gives the default 1024.
template <typename V>
V resolve(std::optional<V> record::*field) {
    const auto& v = parsed().*field;
    return v ? *v : *(default_record().*field);
}

// Each field's default, in the field order, as "\n<name> (default <value>)<description>".
std::string field_descriptions() {
    const record& d = default_record();
    auto mach = [](const auto& v) { return parenlib::Sexp::to_string_mach(parenlib::sexp_of(v)); };
    std::string tags;
    // Starts at 0, unlike the loop in `load`, because All is a value the user may write.
    for (int i = 0; i < Debug_tag::count; ++i) {
        tags += "    " + Debug_tag::to_string(static_cast<Debug_tag::t>(i)) + "\n";
    }
    std::string watchers;
    for (File_descr_watcher::t w : File_descr_watcher::list()) {
        watchers += (watchers.empty() ? "" : ", ") + File_descr_watcher::to_string(w);
    }
    // Each text begins with the default value and the parenthesis that closes the "(default "
    // added in the last loop. For `max_num_threads` the result starts with "max_num_threads
    // (default 50)".
    std::vector<std::pair<std::string, std::string>> entries{
        {"check_invariants",
         mach(*d.check_invariants) +
             ")\n  If true, causes nimbic to regularly check invariants of its internal data "
             "structures.\n  This can substantially slow down your program.\n"},
        {"detect_invalid_access_from_thread",
         mach(*d.detect_invalid_access_from_thread) +
             ")\n  If true, causes nimbic routines to check if they are being accessed from some "
             "thread\n  other than the thread currently holding the nimbic lock, which is not "
             "allowed and can\n  lead to very confusing behavior.\n"},
        {"epoll_max_ready_events",
         mach(*d.epoll_max_ready_events) +
             ")\n  The maximum number of ready events that nimbic's call to [Epoll.wait] will "
             "handle.\n"},
        {"file_descr_watcher",
         mach(*d.file_descr_watcher) +
             ")\n  This determines what OS subsystem nimbic uses to watch file descriptors for "
             "being ready.\n  Allowed values are: " +
             watchers + ".\n"},
        {"max_num_open_file_descrs",
         mach(*d.max_num_open_file_descrs) +
             ")\n  The maximum number of open file descriptors allowed at any one time.\n"},
        {"max_num_threads",
         mach(*d.max_num_threads) +
             ")\n  The maximum number of threads that nimbic will create to do blocking system "
             "calls\n  and handle calls to [In_thread.run].\n"},
        {"print_debug_messages_for",
         mach(*d.print_debug_messages_for) +
             ")\n  A list of tags specifying which nimbic functions should print debug messages "
             "to stderr.\n  Each tag identifies a group of related nimbic functions.  The tag "
             "'all' means\n  to print debug messages for all functions.  Allowed values are:\n" +
             tags + "  Turning on debug messages will substantially slow down most programs.\n"},
        {"record_backtraces",
         mach(*d.record_backtraces) +
             ")\n  If true, this will cause nimbic to keep in the execution context the history "
             "of stack\n  backtraces (obtained via [Backtrace.get]) that led to the current job.  "
             "If an nimbic job\n  has an unhandled exception, this backtrace history will be "
             "recorded in the exception.\n  In particular the history will appean in an "
             "unhandled exception that reaches the main\n  monitor.  This can have a "
             "substantial performance impact, both in running time and\n  space usage.\n"}};
    // Pairs compare by name first, so the help stays alphabetical wherever a new entry is added to
    // the list.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& [name, rest] : entries) {
        out += "\n" + name + " (default " + rest;
    }
    return out;
}

// Does not return, and its callers rely on that: `load` would otherwise go on to parse an empty
// value, and `invalid_value` is itself declared as not returning.
[[noreturn]] void usage() {
    plinth::Plinth_printf::eprintf("%s", detail::help_message());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace

namespace detail {
std::string help_message() {
    return std::string("The ") + environment_variable +
           " environment variable affects nimbic in various ways.  Its\nvalue should be a sexp "
           "of the following form, where all fields are optional:\n\n" +
           parenlib::Sexp::to_string_hum(parenlib::derived_sexp_of(example_record())) +
           "\n\nHere is an explanation of each field.\n" + field_descriptions();
}

// Prints the reason ahead of the help text, so the user sees first what was wrong. `why` is
// already an S-expression, hence the identity function as its converter.
void invalid_value(const parenlib::Sexp::t& why) {
    plinth::Error::t e = plinth::Error::create(
        parenlib::format("invalid value for %s environment variable", environment_variable), why,
        [](const parenlib::Sexp::t& x) { return x; });
    std::string text = parenlib::Sexp::to_string_hum(plinth::Error::sexp_of_t(e));
    plinth::Plinth_printf::eprintf("%s\n\n", text);
    usage();
}

void load() {
    // A null pointer means that the variable is not set. That is no error: `p` keeps all its
    // fields empty and every setting takes its default. A variable set to nothing gets the help
    // text instead.
    const char* value = std::getenv(environment_variable);
    record p;
    if (value) {
        if (*value == '\0') {
            usage();
        }
        try {
            p = parenlib::derived_of_sexp<record>(
                parenlib::Sexp::of_string(plinth::String::strip(value)));
        } catch (const std::exception&) {
            // Syntax errors and values that do not fit the record both end here, with the reader's
            // exception as the reason. The process exits, so a partly read record is never stored.
            invalid_value(parenlib::Conv::sexp_of_exn(std::current_exception()));
        }
    }
    // Must come before the rest: `tags` refers into the stored record, and `resolve` reads it.
    parsed() = std::move(p);
    const auto& tags = parsed().print_debug_messages_for;
    auto named = [&](Debug_tag::t tag) {
        return tags && std::find(tags->begin(), tags->end(), tag) != tags->end();
    };
    // Index 0 belongs to All, which has no switch of its own but turns on the others. The tags
    // `(Fd)` set only switch 2, `(All)` sets 1 to 12, and a missing field leaves them all false.
    for (int i = 1; i < Debug_tag::count; ++i) {
        debug_switch[i] = named(Debug_tag::t::All) || named(static_cast<Debug_tag::t>(i));
    }
    // Inside `detail` the plain name is the flag, not the accessor of the same name. The value is
    // copied so that the inline accessor need not go through `resolve`.
    record_backtraces = resolve(&record::record_backtraces);
}
}  // namespace detail

bool check_invariants() {
    return resolve(&record::check_invariants);
}
bool detect_invalid_access_from_thread() {
    return resolve(&record::detect_invalid_access_from_thread);
}
// The number is returned as it was written, with no range check. A module that cannot use it can
// end the process through `detail::invalid_value`.
int64_t epoll_max_ready_events() {
    return resolve(&record::epoll_max_ready_events);
}
File_descr_watcher::t file_descr_watcher() {
    return resolve(&record::file_descr_watcher);
}
int64_t max_num_open_file_descrs() {
    return resolve(&record::max_num_open_file_descrs);
}
int64_t max_num_threads() {
    return resolve(&record::max_num_threads);
}

}  // namespace nimbic::Config
