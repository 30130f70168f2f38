/*
 * Reads one '|'-separated order-file line into a time and an entry, and writes such a line back.
 * Parsing splits the text into views, picks a reader by the tag in the second piece, and reads the
 * time stamp last. Writing starts from the stamp and appends the fields, checking the texts that
 * could break the line's shape. The field order in the writer and in the parsers must change
 * together. Splitting a trading symbol into its Reuters code and currency is a separate helper.
 */
#include "domain/order/order_file_line.hpp"

#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Order_file {

namespace {

// The pieces are views into `text`, so its characters must outlive them. Empty pieces are kept:
// "a||b" gives "a", "" and "b", and an empty text gives one empty piece, so the result is never
// empty.
std::vector<std::string_view> order_file_split(std::string_view text) {
    std::vector<std::string_view> pieces;
    pieces.reserve(12);
    size_t start = 0;
    for (size_t i = text.find('|'); i != std::string_view::npos; i = text.find('|', start)) {
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// "qty" or "qty@show"; the show is read first.
std::pair<int64_t, std::optional<int64_t>> order_file_quantity(std::string_view field) {
    // The first '@' divides the field: "500@100" is quantity 500 with show 100, while a second '@'
    // would stay in the show's text and go to the integer reader with it.
    const size_t at = field.find('@');
    if (at == std::string_view::npos) {
        return {parenlib::Conv::int_of_string(field), std::nullopt};
    }
    const int64_t show = parenlib::Conv::int_of_string(field.substr(at + 1));
    return {parenlib::Conv::int_of_string(field.substr(0, at)), show};
}

// The price on the 1e-7 grid prices live on, with six decimals when they carry it, else seven;
// rounding first to the grid makes a line written from a line read back the same line.
std::string order_file_price(double price) {
    std::string seven = parenlib::format("%.7f", price);
    const double on_grid = plinth::Float::of_string(seven);
    std::string six = parenlib::format("%.6f", on_grid);
    // For 1.5 the six-decimal text "1.500000" reads back as the same number and is used. For
    // 0.1234567 it would be "0.123457", a different number, so the seven-decimal text is kept.
    if (plinth::Float::of_string(six) == on_grid) {
        return six;
    }
    return seven;
}

// A line break would cut the line in two, so it is refused in free text as well. A '|' is
// tolerated only in free text, because there the reader joins the pieces again.
void order_file_check(std::string_view field, std::string_view value, bool free_text) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw parenlib::Invalid_argument("string_of_time_entry: " + std::string(field) +
                                         " holds a line break");
    }
    if (!free_text && value.find('|') != std::string_view::npos) {
        throw parenlib::Invalid_argument("string_of_time_entry: " + std::string(field) +
                                         " holds a '|'");
    }
}

std::string order_file_scope(const Halt_resume_data::t& scope) {
    std::string text = Halt_resume_data::to_string(scope);
    // The scope is appended without going through `add`, so it needs its own check; a trading
    // symbol's text could otherwise bring in a separator.
    order_file_check("scope", text, false);
    return text;
}

std::string order_file_line_of(std::string stamp, const Entry::t& entry) {
    std::string& out = stamp;
    // Each call writes the separator before its value, which is why the cases using it append a
    // tag without a trailing '|'. The check runs before anything is appended.
    auto add = [&out](std::string_view field, std::string_view value, bool free_text = false) {
        order_file_check(field, value, free_text);
        out += '|';
        out += value;
    };
    // The case numbers are the positions of the alternatives in `Entry::t`, with Order, the last
    // one, falling to the default.
    switch (entry.index()) {
    case 0:
        out += "|H|";
        out += order_file_scope(std::get<Entry::Halt>(entry).scope);
        break;
    case 1:
        out += "|R|";
        out += order_file_scope(std::get<Entry::Resume>(entry).scope);
        break;
    case 2: {
        const Cancel::t& c = std::get<Entry::Cancel>(entry).cancel;
        out += "|C";
        add("order_id", c.order_id);
        add("dir_marking", Dir_marking::to_string(c.dir_marking));
        add("tsym", c.tsym.text());
        add("route", c.route.text());
        add("account", c.account.text());
        add("price", order_file_price(c.price));
        break;
    }
    case 3:
        out += "|M";
        add("text", std::get<Entry::Message>(entry).text, true);
        break;
    case 4:
        out += "|P";
        add("text", std::get<Entry::Ping>(entry).text, true);
        break;
    default: {
        const Order::t& o = std::get<Entry::Order>(entry).order;
        std::string quantity = parenlib::format("%d", o.quantity);
        if (o.show) {
            quantity += parenlib::format("@%d", *o.show);
        }
        // An order has no tag of its own: the side code stands in the tag's place, so a buy begins
        // "|B|" after the stamp.
        add("dir_marking", Dir_marking::to_string(o.dir_marking));
        add("order_id", o.order_id);
        add("tsym", o.tsym.text());
        add("route", o.route.text());
        add("account", o.account.text());
        add("quantity", quantity);
        add("price", order_file_price(o.price));
        add("time_in_force", Time_in_force::to_string(o.time_in_force));
        add("other", o.other);
        break;
    }
    }
    // `out` is a reference, so without the move the returned string would be a copy of the
    // parameter.
    return std::move(out);
}

}  // namespace

std::string pipify(std::span<const std::string_view> texts) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += '|';
        }
        out += texts[i];
    }
    return out;
}

namespace Order {
t parse(Dir_marking::t dir_marking, std::span<const std::string_view> fields) {
    // The count is checked before any indexing. Since `other` is the last field and is not
    // rejoined, a '|' inside it gives nine fields and fails here.
    if (fields.size() != 8) {
        throw parenlib::Failure("parse_order: illegal arguments: " + pipify(fields));
    }
    // The fields are read in an order unlike the line's, and this decides which error a line with
    // several bad fields raises. Moving these statements changes the reported error, not the
    // parsed value.
    auto [quantity, show] = order_file_quantity(fields[4]);
    Time_in_force::t time_in_force = Time_in_force::of_string(fields[6]);
    Account::t account = Account::of_string(fields[3]);
    std::string order_id(fields[0]);
    Symbol::Route::t route = Symbol::Route::of_string(fields[2]);
    Symbol::Trading::t tsym = Symbol::Trading::of_string(fields[1]);
    const double price = plinth::Float::of_string(fields[5]);
    return t{.price = price,
             .tsym = std::move(tsym),
             .route = std::move(route),
             .quantity = quantity,
             .show = show,
             .dir_marking = dir_marking,
             .order_id = std::move(order_id),
             .account = std::move(account),
             .time_in_force = std::move(time_in_force),
             .other = std::string(fields[7])};
}
}  // namespace Order

namespace Cancel {
t parse(std::span<const std::string_view> fields) {
    if (fields.size() != 6) {
        throw parenlib::Failure("parse_cancel: illegal arguments: " + pipify(fields));
    }
    // Reading runs from the last field back to the side code, so a bad price is reported ahead of
    // a bad symbol. The order id is copied as it stands and has no check.
    const double price = plinth::Float::of_string(fields[5]);
    Account::t account = Account::of_string(fields[4]);
    Symbol::Route::t route = Symbol::Route::of_string(fields[3]);
    Symbol::Trading::t tsym = Symbol::Trading::of_string(fields[2]);
    const Dir_marking::t dir_marking = Dir_marking::of_string(fields[1]);
    return t{.order_id = std::string(fields[0]),
             .dir_marking = dir_marking,
             .tsym = std::move(tsym),
             .route = std::move(route),
             .account = std::move(account),
             .price = price};
}
}  // namespace Cancel

namespace Entry {
t parse(std::string_view tag, std::span<const std::string_view> fields) {
    // Shared by halt and resume. The emptiness test guards the access to the first field, since a
    // line such as "stamp|H" arrives with no fields at all.
    auto scope = [&fields] {
        if (fields.empty()) {
            throw parenlib::Failure("Halt_resume_data.of_string: illegal argument ");
        }
        return Halt_resume_data::of_string(fields[0]);
    };
    // The size test keeps `tag[0]` from being read on an empty tag and sends longer tags such as
    // "BB" to the failure below.
    if (tag.size() == 1) {
        switch (tag[0]) {
        case 'B':
            // Inside this namespace `Order` names the variant's case, so the parser of the record
            // has to be reached through `Order_file::Order`.
            return Order{Order_file::Order::parse(Dir_marking::t::Buy, fields)};
        case 'S':
            return Order{Order_file::Order::parse(Dir_marking::t::Sell_long, fields)};
        case 'T':
            return Order{Order_file::Order::parse(Dir_marking::t::Sell_short, fields)};
        case 'X':
            return Order{Order_file::Order::parse(Dir_marking::t::Sell_short_exempt, fields)};
        case 'C':
            return Cancel{Order_file::Cancel::parse(fields)};
        case 'H':
            return Halt{scope()};
        case 'R':
            return Resume{scope()};
        case 'M':
            // Splitting took the message apart at each '|', and joining restores it exactly: the
            // pieces "a" and "b" become "a|b" again.
            return Message{pipify(fields)};
        case 'P':
            return Ping{pipify(fields)};
        default:
            break;
        }
    }
    throw parenlib::Failure("parse_fields: illegal tag: " + std::string(tag));
}
}  // namespace Entry

namespace Line {
t parse(std::string_view text, const parse_args& args) {
    const std::vector<std::string_view> pieces = order_file_split(text);
    // Two pieces are enough: for "stamp|M" the subspan below is empty, which a message accepts as
    // an empty text.
    if (pieces.size() < 2) {
        throw parenlib::Failure("parse_order_file: could not split: " + pipify(pieces));
    }
    Entry::t entry = Entry::parse(pieces[1], std::span(pieces).subspan(2));
    const plinth::Time::t time = plinth::Time::of_localized_string(
        args.zone ? *args.zone : plinth::Zone::machine_zone(), pieces[0]);
    // The line is copied into its own string, so the result does not depend on the caller's
    // buffer.
    return t{.time = time, .entry = std::move(entry), .line = std::string(text)};
}
}  // namespace Line

// The stamp is in the machine zone, so reading the line back at the same time needs `Line::parse`
// without another zone in its arguments.
std::string string_of_time_entry(plinth::Time::t time, const Entry::t& entry) {
    // The stamp `Line::parse` reads: no offset, whichever form the process writes times in.
    return order_file_line_of(plinth::Time::to_localized_string(time, plinth::Zone::machine_zone()),
                              entry);
}

void pp_time_entry(std::ostream& out, plinth::Time::t time, const Entry::t& entry) {
    out << string_of_time_entry(time, entry);
}

std::optional<std::pair<Symbol::Reuters::t, Symbol::Currency::t>>
split_tsym(const Symbol::Trading::t& tsym) {
    const std::vector<std::string> pieces = plinth::String::split(tsym.text(), '-');
    // "5-ABC-USD" gives three pieces and passes. A further '-' inside the code would give four,
    // and the symbol counts as not being of this form.
    if (pieces.size() != 3 || pieces[0] != "5") {
        return std::nullopt;
    }
    // The currency is read into a local first because the braces of the pair below evaluate left
    // to right and would read the Reuters code before it.
    Symbol::Currency::t currency = Symbol::Currency::of_string(pieces[2]);
    return std::pair{Symbol::Reuters::of_string(pieces[1]), std::move(currency)};
}

std::optional<Symbol::Reuters::t> reuters_of_tsym(const Symbol::Trading::t& tsym) {
    // The currency is read here too although it is dropped, so a symbol with a bad currency raises
    // that reader's error instead of giving its Reuters code.
    auto pair = split_tsym(tsym);
    if (!pair) {
        return std::nullopt;
    }
    return std::move(pair->first);
}

}  // namespace tolvar::Order_file
