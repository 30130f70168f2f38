#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/os/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Procfs {

namespace detail {

bigint lu(std::string_view text) {
    return parenlib::Conv::big_int_of_string(text);
}
bigint ld(std::string_view text) {
    return parenlib::Conv::big_int_of_string(text);
}
parenlib::Sexp::t sexp_of_bigint(const bigint& n) {
    return parenlib::Conv::sexp_of_big_int(n);
}
bigint bigint_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::big_int_of_sexp(s);
}

std::vector<std::string> blank_separated(std::string_view text) {
    return plinth::Plinth_list::filter(plinth::String::split(text, ' '),
                                       [](const std::string& piece) { return !piece.empty(); });
}

std::string string_of_file(const std::string& name) {
    return plinth::In_channel::read_all(name);
}

}  // namespace detail

namespace Process::Inode {

t of_string(std::string_view s) {
    return plinth::Int64::of_string(s);
}
std::string to_string(t n) {
    return plinth::Int64::to_string(n);
}
parenlib::Sexp::t sexp_of_t(t n) {
    return plinth::Int64::sexp_of_t(n);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Int64::t_of_sexp(s);
}

}  // namespace Process::Inode

}  // namespace plinth_extended::Procfs
