#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

namespace plinth_extended::Procfs::Process::Statm {

parenlib::Sexp::t sexp_of_t(const t& s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace plinth_extended::Procfs::Process::Statm
