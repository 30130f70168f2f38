// Order-file lines: a line either reads or refuses as the reader documents (its Failure or
// Invalid_argument, or the time reader's error). A line that reads writes back to a line, or is
// refused by the writer with Invalid_argument for a field holding a line break; that line
// reads back to the same entry, its price on the line's grid, and writes the same line again. Times
// are floats of seconds: where their step nears a microsecond (far from the epoch) a stamp reads
// back to the float nearest its text, which may print a few microseconds off; there the stamp is
// checked by value and the rest of the line by text.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/format.hpp"
#include "domain/order/order_file_line.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view order_line_refusals[] = {
    // The time reader's errors; in the machine zone they come re-raised.
    "(time.Stable.V1.Time_of_string ",
    "(exn.Reraised Time.of_localstring",
    "Failure: parse_fields: illegal tag: ",
    "Failure: parse_order: illegal arguments: ",
    "Failure: parse_order_file: could not split: ",
    "Failure: int_of_string",
    "Invalid_argument: Float.of_string ",
    "Invalid_argument: Attempt to use empty identifier",
    "Invalid_argument: '*' is not a valid identifier because",
    "Invalid_argument: Identifier contains a pipe '|'",
    "Failure: parse_cancel: illegal arguments: ",
    "Failure: Halt_resume_data.of_string: illegal argument ",
    "Failure: Dir_marking.of_string: illegal arguments: ",
};

namespace Order_file = tolvar::Order_file;

std::optional<Order_file::Line::t> order_line_read(std::string_view text) {
    return fuzz::Domain_reads::refusing(
        order_line_refusals, [&] { return std::optional(Order_file::Line::parse(text)); });
}

// The entry with its price as a line holds it: on the grid of 10^-7 (six decimals when they
// carry the price, else seven).
Order_file::Entry::t on_the_price_grid(Order_file::Entry::t entry) {
    auto grid = [](double& price) {
        price = plinth::Float::of_string(parenlib::format("%.7f", price));
    };
    if (auto* c = std::get_if<Order_file::Entry::Cancel>(&entry)) {
        grid(c->cancel.price);
    } else if (auto* o = std::get_if<Order_file::Entry::Order>(&entry)) {
        grid(o->order.price);
    }
    return entry;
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
    fuzz::Domain_reads::require_same_print(
        fuzz::Domain_reads::printed(on_the_price_grid(line->entry), Order_file::Entry::sexp_of_t),
        fuzz::Domain_reads::printed(again->entry, Order_file::Entry::sexp_of_t),
        "a written line reads back to the same entry");
    const std::string rewritten = Order_file::string_of_time_entry(again->time, again->entry);
    const double step =
        std::nextafter(std::fabs(line->time), std::numeric_limits<double>::infinity()) -
        std::fabs(line->time);
    if (step < 0.25e-6) {
        fuzz::require(rewritten == written, "a written line writes the same line again");
        return;
    }
    fuzz::require(std::fabs(again->time - line->time) <= 1e-6 + 4 * step,
                  "a written stamp reads back to the time within its float step");
    fuzz::require(rewritten.substr(rewritten.find('|')) == written.substr(written.find('|')),
                  "a written line writes the same fields again");
}
