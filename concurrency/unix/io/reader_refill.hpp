#pragma once

// What the reading operations stand on: taking the buffered bytes, refilling the buffer once it
// is empty, and the rule that one public read runs at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/io/reader.hpp"

namespace nimbic::Reader::Internal {

enum class fill { Ok, Eof };

// Nothing when bytes are buffered (no system call); otherwise the refill, which answers Ok
// once the buffer holds new bytes.
std::optional<Deferred::t<fill>> get_data(const t& r);
// Requires: 0 <= n <= available.
void consume(const t& r, int64_t n);

// Marks the reader in use; fails with "can not read from reader" when it is in use or closed.
void use(const t& r);
// Back to not in use, unless the reader was closed meanwhile.
void end_use(const t& r);
// f() under `use`; the reader is free again once f's deferred is determined.
template <typename F>
auto do_read(const t& r, F f) -> std::invoke_result_t<F&> {
    use(r);
    auto d = f();
    using T = typename Deferred::is_deferred<decltype(d)>::value_type;
    if (Deferred::is_determined(d)) {
        end_use(r);
        return d;
    }
    return Deferred::map(d, [r](const T& v) {
        end_use(r);
        return v;
    });
}

// Runs `step` on the buffered bytes, refilling whenever the buffer is empty, until it gives a
// result. `step(r, fill::Ok)` sees at least one buffered byte; `step(r, fill::Eof)` is called at
// end of file. A step that gives nothing asks for more. Steps run in the call while bytes are
// buffered, later ones in jobs. The reader is passed in rather than captured, so that a result
// found in buffered bytes costs no reference count.
template <typename R, typename Step>
Deferred::t<R> loop(const t& r, Step step) {
    for (;;) {
        std::optional<Deferred::t<fill>> wait = get_data(r);
        if (!wait) {
            if (std::optional<R> x = step(r, fill::Ok)) {
                return Deferred::return_(std::move(*x));
            }
            continue;
        }
        struct state {
            t r;
            Step step;
            Ivar::t<R> result = Ivar::create<R>();
            static void wait_on(const std::shared_ptr<state>& s, const Deferred::t<fill>& d) {
                Deferred::upon(d, [s](fill f) {
                    for (;;) {
                        if (std::optional<R> x = s->step(s->r, f)) {
                            Ivar::fill(s->result, std::move(*x));
                            return;
                        }
                        std::optional<Deferred::t<fill>> next = get_data(s->r);
                        if (next) {
                            wait_on(s, *next);
                            return;
                        }
                        f = fill::Ok;
                    }
                });
            }
        };
        auto s = std::make_shared<state>(state{r, std::move(step)});
        state::wait_on(s, *wait);
        return Ivar::read(s->result);
    }
}

}  // namespace nimbic::Reader::Internal
