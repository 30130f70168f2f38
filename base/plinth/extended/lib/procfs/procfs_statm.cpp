#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

#include <string>
#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/exception.hpp"

namespace plinth_extended::Procfs::Process::Statm {

t of_string(std::string_view text) {
    const std::vector<std::string> p = plinth::String::split(text, ' ');
    if (p.size() < 7) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    using Procfs::detail::lu;
    t r;
    r.dt = lu(p[6]);
    r.data = lu(p[5]);
    r.lib = lu(p[4]);
    r.text = lu(p[3]);
    r.share = lu(p[2]);
    r.resident = lu(p[1]);
    r.size = lu(p[0]);
    return r;
}

parenlib::Sexp::t sexp_of_t(const t& s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace plinth_extended::Procfs::Process::Statm
