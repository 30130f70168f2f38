#pragma once

// Staleness of keys that are expected to be refreshed regularly: a key is reported when its
// age first exceeds the maximum age, then again only each time its age has grown by a further
// relaxation factor, until it is refreshed. Each key's reporting is a Step tracker.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "domain/market/error_check.hpp"

namespace tolvar::Fresh {

// What a key's Step tracker yields.
enum class report { Delayed, Ok };

namespace detail {
// Invalid_argument "Fresh: relaxation factor must be >= 1.0 but is <factor>" below 1.0.
void check_relaxation_factor(double factor);
}  // namespace detail

struct create_options {
    std::optional<double> relaxation_factor = std::nullopt;
};

// K is a key description for the base library's hash tables.
template <typename K>
struct Make {
private:
    using tracker = Error_check::Step::t<plinth::Span::t, report, plinth::Span::t>;
    struct entry {
        plinth::Time::t last_refresh = 0.0;
        std::shared_ptr<tracker> step;
    };
    using table = typename plinth::Plinth_hashtbl::Make<K>::template t<entry>;

public:
    using key = typename K::t;
    // Abstract: only the tracker's own operations reach its fields.
    class t {
        friend struct Make;
        t(table entries, plinth::Span::t max_age, double relaxation_factor)
            : table_(std::move(entries)), max_age_(max_age), relaxation_factor_(relaxation_factor) {
        }
        table table_;
        plinth::Span::t max_age_;
        double relaxation_factor_;
    };

    // Every initial key counts as refreshed at `now`.
    static t create(create_options o, plinth::Span::t max_age, const std::vector<key>& keys,
                    plinth::Time::t now) {
        const double factor = o.relaxation_factor.value_or(1.0);
        detail::check_relaxation_factor(factor);
        t x(plinth::Plinth_hashtbl::Make<K>::template create<entry>({.size = 1}), max_age, factor);
        for (const key& k : keys) {
            update(x, k, now);
        }
        return x;
    }

    // The key's tracker keeps its state: only the next `get_stale` finds it fresh again.
    static void update(t& x, const key& k, plinth::Time::t time) {
        std::optional<entry> old = plinth::Plinth_hashtbl::find(x.table_, k);
        std::shared_ptr<tracker> step = old ? old->step : new_tracker(x);
        plinth::Plinth_hashtbl::set(x.table_, k, entry{time, std::move(step)});
    }

    // The keys reported by this call, with their ages, in no particular order (the table's
    // order reversed). One pass: each reported key is copied once.
    static std::vector<std::pair<key, plinth::Span::t>> get_stale(t& x, plinth::Time::t now) {
        std::vector<std::pair<key, plinth::Span::t>> stale;
        plinth::Plinth_hashtbl::iter(x.table_, [&](const key& k, const entry& e) {
            const plinth::Span::t age = plinth::Time::abs_diff(now, e.last_refresh);
            if (Error_check::Step::check(*e.step, age) == report::Delayed) {
                stale.emplace_back(k, age);
            }
        });
        std::reverse(stale.begin(), stale.end());
        return stale;
    }

private:
    static std::shared_ptr<tracker> new_tracker(const t& x) {
        const double factor = x.relaxation_factor_;
        return std::make_shared<tracker>(
            Error_check::Step::create<plinth::Span::t, report, plinth::Span::t>(
                x.max_age_,
                [factor](const plinth::Span::t&, const plinth::Span::t& level) {
                    return level * factor;
                },
                [](const plinth::Span::t& age, const plinth::Span::t& level) {
                    return age <= level;
                },
                [](const plinth::Span::t&) { return report::Delayed; },
                [](const plinth::Span::t&) { return report::Ok; }));
    }
};

}  // namespace tolvar::Fresh
