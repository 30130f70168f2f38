/*
 * Puts a typed time-out and an argument record in front of the waits in `Stubs`, which build the
 * descriptor sets and call the system. `select` reduces its time-out to a number of seconds and
 * runs under `detail::improve`, while `pselect` takes seconds and passes its arguments straight
 * on. The printing functions serve the error record and the results.
 */
#include "base/plinth/lib/os/files/unix_select.hpp"

#include "base/plinth/lib/os/files/unix_stubs.hpp"

namespace plinth::Plinth_unix {

namespace {

parenlib::Sexp::t sexp_of_fds(const std::vector<File_descr::t>& fds) {
    std::vector<parenlib::Sexp::t> items;
    for (File_descr::t fd : fds) {
        items.push_back(File_descr::sexp_of_t(fd));
    }
    return parenlib::Sexp::list(std::move(items));
}

}  // namespace

parenlib::Sexp::t sexp_of_select_timeout(const select_timeout& t) {
    using parenlib::Sexp::atom;
    if (std::holds_alternative<Never>(t)) {
        return atom("Never");
    }
    if (std::holds_alternative<Immediately>(t)) {
        return atom("Immediately");
    }
    // Only `After` is left at this point, so `std::get` cannot throw.
    return parenlib::Sexp::list(
        {atom("After"), parenlib::Conv::sexp_of_float(std::get<After>(t).seconds)});
}

parenlib::Sexp::t Select_result::sexp_of_t(const t& r) {
    return detail::record({{"read", sexp_of_fds(r.read)},
                           {"write", sexp_of_fds(r.write)},
                           {"except", sexp_of_fds(r.except)}});
}

Select_result::t select(const std::vector<File_descr::t>& read,
                        const std::vector<File_descr::t>& write,
                        const std::vector<File_descr::t>& except, const select_timeout& timeout,
                        select_options o) {
    return detail::improve(
        [&] {
            // The stub takes a negative number as no limit, so `Never` keeps -1.0, while
            // `Immediately` becomes 0.0 and only polls.
            double seconds = -1.0;
            if (std::holds_alternative<Immediately>(timeout)) {
                seconds = 0.0;
            } else if (const auto* a = std::get_if<After>(&timeout)) {
                // NaN is no more a time-out than a negative span is.
                if (!(a->seconds >= 0.0)) {
                    // Unrefused, a span of -2.0 would reach the stub and wait without limit, just
                    // as `Never` does.
                    unix_error(EINVAL, "negative timeout", "");
                }
                seconds = a->seconds;
            }
            // The stub builds its sets from the lists on each call, so a restarted wait does not
            // begin with sets that the system has overwritten.
            return Stubs::select(read, write, except, seconds);
        },
        [&] {
            return args{{"read", sexp_of_fds(read)},
                        {"write", sexp_of_fds(write)},
                        {"except", sexp_of_fds(except)},
                        {"timeout", sexp_of_select_timeout(timeout)}};
        },
        {.restart = o.restart});
}

Select_result::t pselect(const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except, double timeout,
                         const std::vector<Signal::t>& signals) {
    return Stubs::pselect(read, write, except, timeout, signals);
}

}  // namespace plinth::Plinth_unix
