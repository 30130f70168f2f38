// The order-id counter file: its text either loads as the next order id or fails with the
// reader's Failure (a missing id, an unreadable file) or a parse or conversion error; a
// loaded id saved again loads back the same.
#include <optional>
#include <string>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "domain/market/order_id.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace Order_id = tolvar::Order_id;

CHOMPLET_FUZZ_TARGET(order_id_counter) {
    const std::string file = fuzz::Domain_reads::file_of("oid_ctr.txt", input);
    const std::string dir = fuzz::Procfs_reads::root().string();
    std::optional<int64_t> loaded;
    try {
        loaded = Order_id::load_ctr(dir);
    } catch (const parenlib::Failure&) {
    } catch (const parenlib::Sexp::Parse_error&) {
    } catch (const parenlib::Conv::Of_sexp_error&) {
    }
    if (loaded) {
        Order_id::unsafe_set_ctr(*loaded);
        Order_id::save_ctr(dir);
        fuzz::require(Order_id::load_ctr(dir) == *loaded, "a saved counter loads back");
    }
}
