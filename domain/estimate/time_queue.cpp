/*
 * Registers the converter that renders a refused enqueue as an S-expression carrying both times;
 * it takes effect only once `init` has run.
 */
#include "domain/estimate/time_queue.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace tolvar::Time_queue {

void detail::init() {
    parenlib::Conv::Exn_converter::add_auto<detail::Time_queue_enqueue_with_decreased_now>(
        [](const detail::Time_queue_enqueue_with_decreased_now& e) {
            using parenlib::Sexp::atom;
            using parenlib::Sexp::list;
            // The name is a literal, so renaming the class leaves the rendered form unchanged.
            return list(
                {atom("time_queue.Time_queue_enqueue_with_decreased_now"),
                 list({atom("latest_time_seen"), plinth::Time::sexp_of_t(e.latest_time_seen())}),
                 list({atom("now"), plinth::Time::sexp_of_t(e.now())})});
        });
}

}  // namespace tolvar::Time_queue
