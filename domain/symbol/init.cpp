#include "domain/symbol/init.hpp"

#include "domain/symbol/source/activ.hpp"
#include "domain/symbol/source/exegy.hpp"
#include "domain/symbol/source/feedos.hpp"
#include "domain/symbol/source/mama.hpp"
#include "domain/symbol/source/ouch_pricing.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol {

void init() {
    // Module order: Stable, Kind, Quote_source_type and Normalization have nothing to do at
    // start-up; then Reuters, Activ, Feedos, Trading, Position, Ouch_pricing, Exegy, Route,
    // Fixnetix_feed, Mama, Quote_source, Currency. Fixnetix_feed and Quote_source register
    // nothing.
    detail::register_pretty_printer("Reuters");
    Activ::init();
    Feedos::init();
    detail::register_pretty_printer("Trading");
    detail::register_pretty_printer("Position");
    Ouch_pricing::init();
    Exegy::init();
    detail::register_pretty_printer("Route");
    Mama::init();
}

}  // namespace tolvar::Symbol
