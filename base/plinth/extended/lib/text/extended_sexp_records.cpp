/*
 * Reshapes record-like S-expressions around typed conversion: it filters fields by name, turns a
 * list of records into a table with a header row and back, and rewrites option fields between a
 * bare and an explicit form. The explicit form writes () for an absent value and (v) for a present
 * one, and reading undoes what writing did. Malformed input raises instead of being repaired,
 * except that reading explicit options returns a value that is no list of pairs unchanged. A
 * sample file can also be written for a missing one, which ends in an exception or in process
 * exit.
 */
#include "base/plinth/extended/lib/text/extended_sexp_records.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/io/save.hpp"

namespace plinth_extended::Extended_sexp {

using sexp = parenlib::Sexp::t;

namespace {

// Callers carry on as if this cannot return, using the value as a list right after the check.
[[noreturn]] void of_sexp_fail(std::exception_ptr e, const sexp& s) {
    parenlib::Conv::of_sexp_error_exn(std::move(e), s);
}

bool is_pair_field(const sexp& x) {
    return x.is_list() && x.items().size() == 2 && x.items()[0].is_atom();
}

}  // namespace

// A field here needs only an atom at its head, so (name) and (name a b) pass, unlike in
// `is_pair_field`. Fields are checked even when their name is not wanted. Kept fields stay in
// input order, repeats included.
sexp detail::kept_fields(const std::vector<std::string>& names, const sexp& record) {
    if (record.is_atom()) {
        of_sexp_fail(std::make_exception_ptr(Not_a_list_of_fields()), record);
    }
    std::vector<sexp> kept;
    for (const sexp& field : record.items()) {
        if (field.is_atom() || field.items().empty() || field.items()[0].is_list()) {
            of_sexp_fail(std::make_exception_ptr(Invalid_field(field)), record);
        }
        if (std::find(names.begin(), names.end(), field.items()[0].text()) != names.end()) {
            kept.push_back(field);
        }
    }
    // Also reached when the record or `names` is empty.
    if (kept.empty()) {
        of_sexp_fail(std::make_exception_ptr(No_matching_fields()), record);
    }
    return parenlib::Sexp::list(std::move(kept));
}

namespace Records_table::detail {

// The first record fixes the columns and their order; later records may list fields in another
// order. Records ((a 1) (b 2)) and ((b 4) (a 3)) give ((a b) (1 2) (3 4)). A column missing from a
// record raises, while a field outside the header does not enter the table.
sexp table_of_records(const std::vector<sexp>& records) {
    // All records are checked before any is used, because the code below indexes name and value
    // without testing.
    for (const sexp& r : records) {
        if (r.is_atom() || !std::all_of(r.items().begin(), r.items().end(), is_pair_field)) {
            throw Invalid_record_sexp(r);
        }
    }
    if (records.empty()) {
        return parenlib::Sexp::list({});
    }
    std::vector<sexp> header;
    for (const sexp& f : records[0].items()) {
        header.push_back(f.items()[0]);
    }
    std::vector<sexp> table{parenlib::Sexp::list(header)};
    for (const sexp& r : records) {
        std::vector<sexp> row;
        row.reserve(header.size());
        for (const sexp& name : header) {
            const auto& items = r.items();
            // Takes the first match when a name is repeated.
            const auto f = std::find_if(items.begin(), items.end(), [&](const sexp& x) {
                return x.items()[0].text() == name.text();
            });
            if (f == items.end()) {
                // The exception takes its own copy of the record's fields along with the missing
                // name.
                fields named;
                for (const sexp& x : items) {
                    named.emplace_back(x.items()[0].text(), x.items()[1]);
                }
                throw Record_sexp_missing_field(std::move(named), name.text());
            }
            row.push_back(f->items()[1]);
        }
        table.push_back(parenlib::Sexp::list(std::move(row)));
    }
    return parenlib::Sexp::list(std::move(table));
}

// Pairs the header with each later row: ((a b) (1 2) (3 4)) gives ((a 1) (b 2)) and ((a 3) (b 4)).
// An empty table and one with only a header both give no records.
std::vector<sexp> records_of_table(const sexp& table) {
    auto invalid = [&] { of_sexp_fail(std::make_exception_ptr(Invalid_table_sexp()), table); };
    if (table.is_atom()) {
        invalid();
    }
    const auto& items = table.items();
    if (!std::all_of(items.begin(), items.end(), [](const sexp& x) { return x.is_list(); })) {
        invalid();
    }
    std::vector<sexp> records;
    auto as_vector = [](const sexp& x) {
        return std::vector<sexp>(x.items().begin(), x.items().end());
    };
    const std::vector<sexp> header = items.empty() ? std::vector<sexp>{} : as_vector(items[0]);
    for (std::size_t r = 1; r < items.size(); ++r) {
        records.push_back(parenlib::Sexp::list(plinth::Plinth_list::map2_exn(
            header, as_vector(items[r]), [](const sexp& name, const sexp& value) {
                return parenlib::Sexp::list({name, value});
            })));
    }
    return records;
}

}  // namespace Records_table::detail

namespace {
[[noreturn]] void explicit_failure() {
    throw parenlib::Failure("Make_explicit_sexp_option failure");
}
bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

// With names x and y, ((y 1) (a 2)) becomes ((a 2) (x ()) (y (1))): the listed y is wrapped, the
// absent x is spelled out and a is left alone. The map puts the output in name order, and of
// repeated fields the last one wins.
sexp detail::explicit_options_written(const std::vector<std::string>& names, const sexp& s) {
    if (s.is_atom()) {
        explicit_failure();
    }
    std::map<std::string, sexp> by_name;
    for (const sexp& f : s.items()) {
        if (!is_pair_field(f)) {
            explicit_failure();
        }
        by_name.insert_or_assign(f.items()[0].text(), f.items()[1]);
    }
    for (const std::string& name : names) {
        const auto found = by_name.find(name);
        // The new value is built from the old one before it is stored. `names` must not repeat a
        // name, or its value would be wrapped twice.
        by_name[name] = found == by_name.end() ? parenlib::Sexp::list({})
                                               : parenlib::Sexp::list({found->second});
    }
    std::vector<sexp> out;
    for (const auto& [name, value] : by_name) {
        out.push_back(parenlib::Sexp::list({parenlib::Sexp::atom(name), value}));
    }
    return parenlib::Sexp::list(std::move(out));
}

// Undoes the writing: for listed names (x ()) is dropped and (y (1)) becomes (y 1). Field order is
// kept.
sexp detail::explicit_options_read(const std::vector<std::string>& names, const sexp& s) {
    if (s.is_atom() || !std::all_of(s.items().begin(), s.items().end(), is_pair_field)) {
        return s;
    }
    std::vector<sexp> out;
    for (const sexp& f : s.items()) {
        const sexp& name = f.items()[0];
        const sexp& value = f.items()[1];
        if (!listed(names, name.text())) {
            out.push_back(f);
        } else if (value.is_list() && value.items().empty()) {
            // absent: left out
        } else if (value.is_list() && value.items().size() == 1) {
            out.push_back(parenlib::Sexp::list({name, value.items()[0]}));
        } else {
            // A listed field whose value is an atom or a list of two or more is in neither
            // explicit form.
            explicit_failure();
        }
    }
    return parenlib::Sexp::list(std::move(out));
}

void detail::write_sample(const std::string& file, const sexp& sample, const sample_options& o) {
    // The sample is saved before the action is looked at, so the file is there whether this throws
    // or exits.
    parenlib::Sexp::save_hum(file, sample);
    const std::string message = parenlib::format("No file found at %s. Writing a sample%s", file,
                                                 o.note ? " " + *o.note : std::string());
    if (o.action == on_missing::Raise) {
        throw parenlib::Failure(message + ".");
    }
    plinth::Plinth_printf::eprintf("%s and exiting.\n%!", message);
    // Exits with status 1, so the caller does not get control back; destructors of its local
    // objects do not run.
    std::exit(1);
}

void detail::register_exceptions() {
    using parenlib::Exn_magic::register_;
    // Exceptions without data are registered through an instance. Those with data name their type
    // and give one converter for each piece of data, in order.
    register_(Not_a_list_of_fields(), "extended_sexp.Not_a_list_of_fields");
    parenlib::Exn_magic::register1<Invalid_field>("extended_sexp.Invalid_field",
                                                  [](const sexp& s) { return s; });
    register_(No_matching_fields(), "extended_sexp.No_matching_fields");
    parenlib::Exn_magic::register1<Records_table::Invalid_record_sexp>(
        "extended_sexp.Records_table.Invalid_record_sexp", [](const sexp& s) { return s; });
    parenlib::Exn_magic::register2<Records_table::Record_sexp_missing_field>(
        "extended_sexp.Records_table.Record_sexp_missing_field",
        [](const Records_table::fields& fs) {
            std::vector<sexp> out;
            for (const auto& [name, value] : fs) {
                out.push_back(parenlib::Sexp::list({parenlib::Sexp::atom(name), value}));
            }
            return parenlib::Sexp::list(std::move(out));
        },
        [](const std::string& name) { return parenlib::Sexp::atom(name); });
    register_(Records_table::Invalid_table_sexp(),
              "extended_sexp.Records_table.Invalid_table_sexp");
}

}  // namespace plinth_extended::Extended_sexp
