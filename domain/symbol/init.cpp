#include "domain/symbol/init.hpp"

#include "domain/symbol/activ.hpp"
#include "domain/symbol/ouch_pricing.hpp"
#include "domain/symbol/tickable_identifier.hpp"

namespace tolvar::Symbol {

void init() {
    // Module order: Stable, Kind, Quote_source_type and Normalization have nothing to do at
    // start-up; then Reuters, Activ, Feedos, Trading, Position, Ouch_pricing, Exegy, Route,
    // Fixnetix_feed, Mama, Quote_source, Currency.
    register_pretty_printer("Reuters");
    Activ::init();
    register_pretty_printer("Trading");
    register_pretty_printer("Position");
    Ouch_pricing::init();
    register_pretty_printer("Route");
}

}  // namespace tolvar::Symbol
