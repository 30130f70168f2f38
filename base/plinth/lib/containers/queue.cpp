#include "base/plinth/lib/containers/queue.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_queue {

void register_exceptions() {
    parenlib::Conv::Exn_converter::add_auto<Empty>(
        [](const Empty&) { return parenlib::Sexp::list({parenlib::Sexp::atom("Queue.Empty")}); });
}

}  // namespace plinth::Plinth_queue
