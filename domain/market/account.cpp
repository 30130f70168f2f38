/*
 * Builds the tests' dummy account once, on the first call, and returns that same object
 * afterwards.
 */
#include "domain/market/account.hpp"

namespace tolvar {

const plinth::Only_in_test::t<Account::t>& Account::dummy() {
    static const plinth::Only_in_test::t<t> value =
        plinth::Only_in_test::return_(of_string("88888888"));
    return value;
}

}  // namespace tolvar
