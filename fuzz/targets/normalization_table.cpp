// The normalisation table file: it either loads, malformed entries left out, or fails with a
// load error (the file's syntax, a conversion error) or the regular-expression wrapper's error,
// nothing else. A loaded table prints and writes to forms that read back to the same table,
// and a lookup answers or meets the wrapper's match limit.
#include <string>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "domain/symbol/normalization/normalization_table_bin.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Symbol = tolvar::Symbol;
namespace Table = Symbol::Normalization::Table;

void normalization_table_lookups(const Table::t& table) {
    for (const auto& key :
         {Symbol::Normalization::Key::create(Symbol::Quote_source_type::t::Activ, "VOD.L"),
          Symbol::Normalization::Key::create(Symbol::Quote_source_type::t::Mama, "feed_tcp:X.Y")}) {
        try {
            Table::lookup(table, Symbol::Kind::Flat::t::Future, key);
        } catch (const plinth_extended::Regex::Error&) {
        }
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(normalization_table) {
    const std::string file = fuzz::Domain_reads::file_of("table.sexp", input);
    Table::t table;
    try {
        table = Table::load(file);
    } catch (const parenlib::Sexp::Parse_error&) {
        return;
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return;
    } catch (const parenlib::Failure&) {
        return;
    } catch (const plinth_extended::Regex::Error&) {
        return;
    }
    fuzz::Domain_reads::sexp_reads_back(table, Table::sexp_of_t, Table::t_of_sexp);
    const Table::t again = fuzz::Binary_reads::reads_back(table, Table::Bin_io::bin_writer_t,
                                                          Table::Bin_io::bin_read_t);
    fuzz::require(fuzz::Domain_reads::printed(again, Table::sexp_of_t) ==
                      fuzz::Domain_reads::printed(table, Table::sexp_of_t),
                  "a written table reads back equal");
    normalization_table_lookups(table);
}
