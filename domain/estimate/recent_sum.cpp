/*
 * Builds the error for a time that lags too far, apart from the template because it needs no
 * element type.
 */
#include "domain/estimate/recent_sum.hpp"

namespace tolvar::Recent_sum::detail {

void raise_lagging(plinth::Time::t time, plinth::Time::t now, plinth::Span::t jitter_tolerance) {
    // The printed labels differ from the parameter names: `time`, the refused one, becomes Now,
    // and `now`, the latest time already accepted, becomes Prev.
    struct lag {
        plinth::Time::t now;
        plinth::Time::t prev;
        plinth::Span::t tol;
    };
    plinth::Error::failwiths("Recent_sum: now older than prev now by more than jitter tolerance",
                             lag{time, now, jitter_tolerance}, [](const lag& l) {
                                 using parenlib::Sexp::atom;
                                 using parenlib::Sexp::list;
                                 return list({list({atom("Now"), plinth::Time::sexp_of_t(l.now)}),
                                              list({atom("Prev"), plinth::Time::sexp_of_t(l.prev)}),
                                              list({atom("Tol"), plinth::Span::sexp_of_t(l.tol)})});
                             });
}

}  // namespace tolvar::Recent_sum::detail
