#include "domain/market/order_id.hpp"

#include <atomic>
#include <optional>

#include "base/plinth/extended/lib/core/bin_io_utils.hpp"
#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/conv_reader.hpp"

namespace tolvar::Order_id {

namespace {

std::atomic<int64_t> counter{0};

std::string counter_file(const std::string& dir) {
    return plinth::Plinth_filename::concat(dir, "oid_ctr.txt");
}

void write_counter_file(const std::string& dir, const std::optional<int64_t>& n) {
    const std::string path = counter_file(dir);
    const std::string text = parenlib::Sexp::to_string_mach(
                                 parenlib::Conv::sexp_of_option(parenlib::Conv::sexp_of_int, n)) +
                             "\n";
    plinth_extended::Bin_io_utils::detail::save_bytes(path, plinth::Bigstring::of_string(text),
                                                      std::nullopt);
}

}  // namespace

void incr_ctr(int64_t n) {
    counter.fetch_add(n);
}

t create() {
    return counter.fetch_add(1) + 1;
}

void unsafe_set_ctr(int64_t n) {
    counter.store(n);
}

void save_ctr(const std::string& dir) {
    write_counter_file(dir, counter.load());
}

void clear_saved_ctr(const std::string& dir) {
    write_counter_file(dir, std::nullopt);
}

int64_t load_ctr(const std::string& dir) {
    const std::string path = counter_file(dir);
    switch (plinth::Plinth_sys::file_exists(path)) {
    case plinth::Plinth_sys::answer::No:
        return 0;
    case plinth::Plinth_sys::answer::Unknown:
        throw parenlib::Failure("unable to access " + path);
    case plinth::Plinth_sys::answer::Yes:
        break;
    }
    const std::optional<int64_t> saved =
        parenlib::Sexp::load_sexp_conv_exn(path, [](const parenlib::Sexp::t& s) {
            return parenlib::Conv::option_of_sexp(parenlib::Conv::int_of_sexp, s);
        });
    if (!saved) {
        throw parenlib::Failure(parenlib::format(
            "No initial order id. %s",
            parenlib::format("If there is no chance that orders have been sent, you can remove "
                             "%s.  Otherwise, edit the file to put in an order id higher than "
                             "any used so far.",
                             path)));
    }
    return *saved;
}

void pp(std::ostream& out, t x) {
    out << parenlib::format("oid:%i", x);
}

void detail::init() {
    counter.store(0);
    plinth::Pretty_printer::register_("Tolvar.Order_id.pp");
}

}  // namespace tolvar::Order_id
