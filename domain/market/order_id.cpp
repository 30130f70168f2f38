/*
 * Hands out order ids from one atomic counter and moves its value to and from a file. Steps go
 * through `add_to_counter`, which checks the range before it stores, and saving and clearing share
 * one writer. Loading only returns the saved number, so a restarting process has to put it into
 * the counter itself, after `init`, which stores 0, and before its first `create`.
 */
#include "domain/market/order_id.hpp"

#include <atomic>
#include <optional>
#include <string_view>

#include "base/plinth/extended/lib/core/bin_io_utils.hpp"
#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/numbers/int.hpp"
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

// The counter stays a native int: one beyond it would be saved as a text that no reader
// takes back, and the next start would fail.
[[noreturn]] void counter_out_of_range(std::string_view op, const std::string& what) {
    throw parenlib::Failure(parenlib::format(
        "Order_id.%s: order-id counter %s is outside the native int range", op, what));
}

int64_t add_to_counter(std::string_view op, int64_t n) {
    int64_t c = counter.load();
    for (;;) {
        // Neither bound can overflow: c is in the native range and n is a 64-bit int.
        if (n > 0 ? c > plinth::Int::max_value - n : c < plinth::Int::min_value - n) {
            // Reached, for example, with c at 2^62 - 1 and n = 1: the bound is 2^62 - 2, which c
            // exceeds, so nothing is stored.
            counter_out_of_range(op, parenlib::format("%i plus %i", c, n));
        }
        // A failed exchange, which the weak form may also report with no change made, reloads c,
        // so the range check runs again on the fresh value before the next try.
        if (counter.compare_exchange_weak(c, c + n)) {
            return c + n;
        }
    }
}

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
    add_to_counter("incr_ctr", n);
}

t create() {
    return add_to_counter("create", 1);
}

void unsafe_set_ctr(int64_t n) {
    if (n < plinth::Int::min_value || n > plinth::Int::max_value) {
        counter_out_of_range("unsafe_set_ctr", parenlib::format("%i", n));
    }
    // A plain store: it replaces steps made by other threads in the meantime, and a lower n makes
    // `create` repeat ids already handed out.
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
    // Kept apart from No, because starting from 0 when a saved counter may exist could reuse ids.
    case plinth::Plinth_sys::answer::Unknown:
        throw parenlib::Failure("unable to access " + path);
    case plinth::Plinth_sys::answer::Yes:
        break;
    }
    const std::optional<int64_t> saved =
        parenlib::Sexp::load_sexp_conv_exn(path, [](const parenlib::Sexp::t& s) {
            return parenlib::Conv::option_of_sexp(parenlib::Conv::int_of_sexp, s);
        });
    // A file holding "()" is not read as 0, so after `clear_saved_ctr` loading fails until a
    // counter is written or the file is removed.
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
