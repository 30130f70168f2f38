/*
 * Models each command as a small comparable struct, gathers them in the variant t and ties each to
 * its name and argument members in describe. The S-expression converters declared at the end work
 * from that table. A new command therefore needs its struct, its place in t and its entry in
 * describe. Its position in t is also its index in the binary form: Shutdown is 8, and a command
 * inserted before it would make it 9 and shift all later ones.
 */
#pragma once

// The commands an operator's tool sends over the live control channel: values with an
// S-expression form (a constant constructor as its name, one with arguments as the flat list
// of its name and arguments) and a binary form (the index byte, then the arguments). Nothing
// here executes a command; no command carries an authorization level.

#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/control/live_query_limits.hpp"
#include "domain/control/live_query_target.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/friend_name.hpp"
#include "domain/market/order_id.hpp"
#include "domain/market/username.hpp"

namespace tolvar::Live_query::Control_message {

// The struct passes itself to its base, so each command without arguments gets a distinct base
// class.
struct Deactivate_system : Constant_case<Deactivate_system> {};
struct Permanent_deactivate_system : Constant_case<Permanent_deactivate_system> {};
struct Activate_system : Constant_case<Activate_system> {};
// The macro declares a struct with one member, target, which describe points to. The four commands
// carry the same kind of argument, and their separate types are what tells them apart in the
// variant.
TOLVAR_FIELD_CASE(Deactivate_arbs, Target::t, target);
TOLVAR_FIELD_CASE(Activate_arbs, Target::t, target);
TOLVAR_FIELD_CASE(Kill_arbs, Target::t, target);
TOLVAR_FIELD_CASE(Create_arbs, Target::t, target);
struct Configure_arb {
    // The placeholder lets the struct be created before a real identifier is assigned.
    Arb_id::t arb = Identifier_field::placeholder<Arb_id>();
    // Carried as it is: sexp_conv returns its input unchanged, so the content is not checked
    // during conversion.
    parenlib::Sexp::t configuration;
    bool operator==(const Configure_arb&) const = default;
};
struct Shutdown : Constant_case<Shutdown> {};
struct Deactivate_cpty {
    // The trailing underscore is needed because friend is a C++ keyword.
    Friend_name::t friend_ = Identifier_field::placeholder<Friend_name>();
    bool operator==(const Deactivate_cpty&) const = default;
};
struct Activate_cpty {
    Friend_name::t friend_ = Identifier_field::placeholder<Friend_name>();
    bool operator==(const Activate_cpty&) const = default;
};
struct Clear_not_out {
    Order_id::t order_id = 0;
    std::string text;
    bool operator==(const Clear_not_out&) const = default;
};
struct Clear_not_outs_for_cpty {
    Friend_name::t friend_ = Identifier_field::placeholder<Friend_name>();
    std::string text;
    bool operator==(const Clear_not_outs_for_cpty&) const = default;
};
// Names a collector setting; acts on nothing here.
struct Gc_set {
    Gc_target::t setting = Gc_target::t::Minor_heap_size;
    // Any 64-bit value is held, whatever the setting; no range is applied here.
    int64_t value = 0;
    bool operator==(const Gc_set&) const = default;
};
struct Compact : Constant_case<Compact> {};
struct Restart_qf : Constant_case<Restart_qf> {};
struct Restart_news : Constant_case<Restart_news> {};
struct Increase_limit {
    // Needs no initializer: a variant starts as its first alternative, here
    // Max_dollar_delta_per_sym.
    Increasable_limit::t limit;
    Username::t user = Identifier_field::placeholder<Username>();
    bool operator==(const Increase_limit&) const = default;
};

using t =
    std::variant<Deactivate_system, Permanent_deactivate_system, Activate_system, Deactivate_arbs,
                 Activate_arbs, Kill_arbs, Create_arbs, Configure_arb, Shutdown, Deactivate_cpty,
                 Activate_cpty, Clear_not_out, Clear_not_outs_for_cpty, Gc_set, Compact, Restart_qf,
                 Restart_news, Increase_limit>;

// The tag parameter only selects the overload by type and carries no data. Members given as plain
// pointers convert by their own type, while arg names the converter to use, as for identifiers and
// the raw S-expression. Members are listed in the order of the arguments: (Gc_set Space_overhead
// 80) fills setting with Space_overhead and value with 80.
constexpr auto describe(parenlib::tag<t>) {
    using Identifier_field::conv;
    using parenlib::arg;
    using parenlib::case_;
    // The cases follow the order of the alternatives in t; keep the two lists in step.
    return parenlib::variant<t>(
        "live_query.Control_message.t", case_<Deactivate_system>("Deactivate_system"),
        case_<Permanent_deactivate_system>("Permanent_deactivate_system"),
        case_<Activate_system>("Activate_system"),
        case_<Deactivate_arbs>("Deactivate_arbs", &Deactivate_arbs::target),
        case_<Activate_arbs>("Activate_arbs", &Activate_arbs::target),
        case_<Kill_arbs>("Kill_arbs", &Kill_arbs::target),
        case_<Create_arbs>("Create_arbs", &Create_arbs::target),
        case_<Configure_arb>("Configure_arb", arg<conv<Arb_id>>(&Configure_arb::arb),
                             arg<detail::sexp_conv>(&Configure_arb::configuration)),
        case_<Shutdown>("Shutdown"),
        case_<Deactivate_cpty>("Deactivate_cpty",
                               arg<conv<Friend_name>>(&Deactivate_cpty::friend_)),
        case_<Activate_cpty>("Activate_cpty", arg<conv<Friend_name>>(&Activate_cpty::friend_)),
        case_<Clear_not_out>("Clear_not_out", &Clear_not_out::order_id, &Clear_not_out::text),
        case_<Clear_not_outs_for_cpty>("Clear_not_outs_for_cpty",
                                       arg<conv<Friend_name>>(&Clear_not_outs_for_cpty::friend_),
                                       &Clear_not_outs_for_cpty::text),
        case_<Gc_set>("Gc_set", &Gc_set::setting, &Gc_set::value), case_<Compact>("Compact"),
        case_<Restart_qf>("Restart_qf"), case_<Restart_news>("Restart_news"),
        case_<Increase_limit>("Increase_limit", &Increase_limit::limit,
                              arg<conv<Username>>(&Increase_limit::user)));
}

PARENLIB_SEXP_CONVERTERS(t);

}  // namespace tolvar::Live_query::Control_message
