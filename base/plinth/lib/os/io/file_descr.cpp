/*
 * Converts a descriptor to and from text and S-expressions through its plain number; both readers
 * end in `of_int`, so a number that `int` cannot hold is refused on either path.
 */
#include "base/plinth/lib/os/io/file_descr.hpp"

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/of_sexp_error.hpp"

namespace plinth::Plinth_unix {

namespace File_descr {

std::string to_string(t fd) {
    return Int::to_string(to_int(fd));
}
t of_string(const std::string& s) {
    return of_int(Int::of_string(s));
}
parenlib::Sexp::t sexp_of_t(t fd) {
    return Int::sexp_of_t(to_int(fd));
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    const int64_t n = Int::t_of_sexp(s);
    // Just the range check is wrapped, to attach `s` to its error; what the integer reader raises
    // passes unchanged.
    try {
        return of_int(n);
    } catch (const Unix_error&) {
        throw parenlib::Conv::Of_sexp_error(std::current_exception(), s);
    }
}

}  // namespace File_descr

std::pair<std::string, parenlib::Sexp::t> fd_r(File_descr::t fd) {
    return {"fd", File_descr::sexp_of_t(fd)};
}

}  // namespace plinth::Plinth_unix
