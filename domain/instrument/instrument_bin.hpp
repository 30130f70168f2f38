#pragma once

// The binary form of instruments: the nine fields in declaration order, each in its own
// binary form, then `validated` as a bool, read back as written.

#include <string_view>
#include <vector>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/currency_bin.hpp"
#include "domain/symbol/quote_source_bin.hpp"

namespace tolvar::Instrument {

namespace detail {
struct form {
    using value_type = t;
    using Trading = Identifier::Bin_form<Symbol::Trading>;
    using Reuters = Identifier::Bin_form<Symbol::Reuters>;
    using Position = Identifier::Bin_form<Symbol::Position>;
    using Routes = wirepack::Form::list<Identifier::Bin_form<Symbol::Route>>;
    using Qsrc = Symbol::Quote_source::Bin_io;
    using Currency = Symbol::Currency::Bin_io;
    using Kind_bin = Kind::Bin_io;
    using Float = wirepack::Bin<double>;
    using Bool = wirepack::Bin<bool>;
    static constexpr std::string_view name = "instrument.T.t";

    static int64_t size(const t& i) {
        return Trading::size(i.trading) + Reuters::size(i.reuters) + Qsrc::bin_size_t(i.qsrc) +
               Position::size(i.position) + Currency::bin_size_t(i.currency) +
               Float::size(i.multiplier) + Routes::size(i.routes) + Kind_bin::bin_size_t(i.kind) +
               Bool::size(i.retrieve_book) + Bool::size(i.validated);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& i) {
        p = Trading::write(p, e, i.trading);
        p = Reuters::write(p, e, i.reuters);
        p = Qsrc::bin_write_t_(p, e, i.qsrc);
        p = Position::write(p, e, i.position);
        p = Currency::bin_write_t_(p, e, i.currency);
        p = Float::write(p, e, i.multiplier);
        p = Routes::write(p, e, i.routes);
        p = Kind_bin::bin_write_t_(p, e, i.kind);
        p = Bool::write(p, e, i.retrieve_book);
        return Bool::write(p, e, i.validated);
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) {
        t i;
        i.trading = Trading::read(c, e);
        i.reuters = Reuters::read(c, e);
        i.qsrc = Qsrc::bin_read_t_(c, e);
        i.position = Position::read(c, e);
        i.currency = Currency::bin_read_t_(c, e);
        i.multiplier = Float::read(c, e);
        i.routes = Routes::read(c, e);
        i.kind = Kind_bin::bin_read_t_(c, e);
        i.retrieve_book = Bool::read(c, e);
        i.validated = Bool::read(c, e);
        return i;
    }
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;

}  // namespace tolvar::Instrument

// Generic code that asks for the instrument's form gets this one, not one derived from the
// field reflection.
template <>
struct wirepack::Bin<tolvar::Instrument::t> : tolvar::Instrument::detail::form {};
