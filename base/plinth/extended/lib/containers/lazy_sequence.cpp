#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"

#include <exception>
#include <utility>

#include "base/plinth/extended/lib/containers/detail/held_stack.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"

namespace plinth_extended::Lazy_sequence {

namespace {
// The reading function of one traversal of `read_lines`: every tail reads from its channel.
struct Lazy_sequence_line_reader {
    plinth::In_channel::t channel;
    t<std::string> operator()() const {
        std::optional<std::string> line = plinth::In_channel::input_line(channel);
        if (!line.has_value()) {
            return empty<std::string>();
        }
        return t<std::string>(Cons<std::string>{std::move(*line), *this});
    }
};
}  // namespace

t<std::string> read_lines(const std::string& filename) {
    return initialize([filename] {
        plinth::In_channel::t channel = plinth::In_channel::create(filename);
        return t<std::string>(Protected<std::string>{
            [channel] { plinth::In_channel::close(channel); },
            t<std::string>(Delayed<std::string>{Lazy_sequence_line_reader{channel}})});
    });
}

// Each function is held while it runs or waits: one that a caller's function drops (a producer
// closing the iterator whose node holds it) finishes its call.
detail::any_seq detail::call(const thunk_base& f) {
    using held = Chain_ref::ref<const thunk_base>;
    plinth_extended::detail::held_stack<thunk_base> waiting;
    try {
        held cur = held::share(&f);
        thunk_base::step s = cur->start();
        for (;;) {
            if (s.call != nullptr) {
                waiting.push(cur.get());
                cur = held::share(s.call);
                s = cur->start();
            } else if (waiting.empty()) {
                return std::move(s.done);
            } else {
                cur = held::share(waiting.top().object);
                waiting.pop();
                s = cur->resume(std::move(s.done));
            }
        }
    } catch (...) {
        std::exception_ptr e = std::current_exception();
        for (; !waiting.empty(); waiting.pop()) {
            try {
                waiting.top().object->abandon();
            } catch (...) {
                // Raised in place of the failure, as a close that fails after a producer
                // failed is.
                e = std::current_exception();
            }
        }
        std::rethrow_exception(e);
    }
}

void detail::execute_finallys(std::vector<finaliser> finallys) {
    std::vector<std::exception_ptr> failures;
    for (auto f = finallys.rbegin(); f != finallys.rend(); ++f) {
        try {
            (*f)();
        } catch (...) {
            // Kept to be raised once every finaliser has run.
            failures.push_back(std::current_exception());
        }
    }
    std::optional<std::exception_ptr> failure = plinth::List::reduce(
        failures, [](const std::exception_ptr& a, const std::exception_ptr& b) {
            return std::make_exception_ptr(plinth::Exn::Finally(a, b));
        });
    if (failure.has_value()) {
        std::rethrow_exception(*failure);
    }
}

}  // namespace plinth_extended::Lazy_sequence
