#pragma once

// The order-file line: fields separated by '|', without quoting, escaping or trimming: the
// time stamp (date, one blank, time of day to the microsecond, in the machine zone), the tag,
// then the tag's fields:
//
//   B S T X  order id|tsym|route|account|quantity[@show]|price|time in force|other
//   C        order id|side code|tsym|route|account|price
//   H R      scope ("%ALL%", "%BID%", "%ASK%" or a trading symbol)
//   M P      free text, '|' included
//
// Integers follow the 63-bit integer syntax ("0x10" is 16, "+100" is refused); prices are
// written with six decimals when those give the price back exactly, else with seven. Every
// entry the writer accepts reads back equal, except a halt or resume of a trading symbol
// spelt like a scope word, which reads back as that scope. Failures are exceptions; the
// functions keep no state (the machine zone is the time library's cached one).

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "domain/order/order_file_entry.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/reuters.hpp"

namespace tolvar::Order_file {

// The texts joined with "|" between neighbours ("" for none).
std::string pipify(std::span<const std::string_view> texts);

namespace Order {
// The eight fields after an order tag. Failure "parse_order: illegal arguments: <fields>" for
// another count; then, the first failure deciding: "int_of_string" for the quantity or the
// show (the show read first), the account's, route's and trading symbol's Invalid_argument,
// Invalid_argument "Float.of_string <text>" for the price.
t parse(Dir_marking::t dir_marking, std::span<const std::string_view> fields);
}  // namespace Order

namespace Cancel {
// The six fields after "C". Failure "parse_cancel: illegal arguments: <fields>" for another
// count; then, the first failure deciding: price, account, route, trading symbol, side code.
t parse(std::span<const std::string_view> fields);
}  // namespace Cancel

namespace Entry {
// The entry of a tag (case matters) and the fields after it. Failure
// "parse_fields: illegal tag: <tag>" for an unknown tag; a halt or resume without a field
// fails with "Halt_resume_data.of_string: illegal argument " and ignores fields after the
// first; a message or ping is its fields joined back with '|'.
t parse(std::string_view tag, std::span<const std::string_view> fields);
}  // namespace Entry

namespace Line {
struct parse_args {
    // The zone of the time stamp; the machine zone when absent.
    std::optional<plinth::Zone::t> zone;
};
// The line (without its terminator). Failure "parse_order_file: could not split: <text>"
// without a '|'; the entry is read before the time stamp, so a bad tag is reported first; a
// bad time stamp raises the time reader's error.
t parse(std::string_view text, const parse_args& args = {});
}  // namespace Line

// The line of an entry at a time, without a line terminator. Invalid_argument
// "string_of_time_entry: <field> holds a line break" for a CR or LF in any field, and
// "string_of_time_entry: <field> holds a '|'" for a '|' anywhere but the text of a message or
// ping, since either would change what the line reads back as.
std::string string_of_time_entry(plinth::Time::t time, const Entry::t& entry);
// Writes `string_of_time_entry`, without a line break.
void pp_time_entry(std::ostream& out, plinth::Time::t time, const Entry::t& entry);

// For a trading symbol "5-<Reuters code>-<currency>": the Reuters code and the currency (the
// currency read first; either reader's failure propagates); nothing for other symbols.
std::optional<std::pair<Symbol::Reuters::t, Symbol::Currency::t>>
split_tsym(const Symbol::Trading::t& tsym);
std::optional<Symbol::Reuters::t> reuters_of_tsym(const Symbol::Trading::t& tsym);

}  // namespace tolvar::Order_file
