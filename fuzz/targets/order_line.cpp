// Order-file lines: a line either reads or refuses with the reader's Failure or
// Invalid_argument or the time reader's error. A line that reads writes back to a line, or is
// refused by the writer with Invalid_argument for a field holding a line break; that line
// reads back to the same entry and writes the same line again.
#include <optional>
#include <string>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "domain/order/order_file_line.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Order_file = tolvar::Order_file;

std::optional<Order_file::Line::t> order_line_read(std::string_view text) {
    try {
        return fuzz::Domain_reads::refusing(
            [&] { return std::optional(Order_file::Line::parse(text)); });
    } catch (const plinth::Time::Time_of_string&) {
        return std::nullopt;
    } catch (const plinth::Exn::Reraised&) {
        // The time reader's error for a stamp in the machine zone.
        return std::nullopt;
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(order_line) {
    const auto line = order_line_read(input);
    if (!line) {
        return;
    }
    std::string written;
    try {
        written = Order_file::string_of_time_entry(line->time, line->entry);
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(e.message().find("holds a line break") != std::string::npos,
                      "a line that reads is refused by the writer only for a line break");
        return;
    }
    const auto again = order_line_read(written);
    fuzz::require(again.has_value(), "a written line reads back");
    fuzz::require(fuzz::Domain_reads::printed(again->entry, Order_file::Entry::sexp_of_t) ==
                      fuzz::Domain_reads::printed(line->entry, Order_file::Entry::sexp_of_t),
                  "a written line reads back to the same entry");
    fuzz::require(Order_file::string_of_time_entry(again->time, again->entry) == written,
                  "a written line writes the same line again");
}
