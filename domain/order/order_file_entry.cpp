/*
 * Places the S-expression converters of the order, cancel, entry and parsed-line types in one
 * source file, and builds a sample order for tests from the few fields a test cares about.
 */
#include "domain/order/order_file_entry.hpp"

#include "base/sexp/conv/forwarders.hpp"

namespace tolvar::Order_file {

namespace Order {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
plinth::Only_in_test::t<t> test_order(Dir_marking::t dir_marking, Symbol::Trading::t tsym,
                                      Symbol::Route::t route, int64_t quantity,
                                      std::optional<int64_t> show, double price) {
    // Designated initialisers must follow the member order of `t`, so price leads here although it
    // is the last parameter. The caller gets the order inside the Only_in_test wrapper, not as a
    // bare value.
    return plinth::Only_in_test::return_(t{.price = price,
                                           .tsym = std::move(tsym),
                                           .route = std::move(route),
                                           .quantity = quantity,
                                           .show = show,
                                           .dir_marking = dir_marking,
                                           .order_id = "-1",
                                           .account = Account::of_string("Test-Not-a-real-account"),
                                           .time_in_force = Time_in_force::Day{},
                                           .other = ""});
}
}  // namespace Order

namespace Cancel {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Cancel

namespace Entry {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Entry

namespace Line {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Line

}  // namespace tolvar::Order_file
