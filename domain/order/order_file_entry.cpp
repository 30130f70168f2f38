#include "domain/order/order_file_entry.hpp"

namespace tolvar::Order_file {

namespace Order {
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
plinth::Only_in_test::t<t> test_order(Dir_marking::t dir_marking, Symbol::Trading::t tsym,
                                      Symbol::Route::t route, int64_t quantity,
                                      std::optional<int64_t> show, double price) {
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
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Cancel

namespace Entry {
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Entry

namespace Line {
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Line

}  // namespace tolvar::Order_file
