// Derived converters of a five-field record against the JSON library's converters of the same
// record to and from its document type, in both directions; and, as a lower bound, against
// hand-written converters with our form and the same failure checks.

#include "base/sexp/core/conv.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace bench_record {
// The order of the members matters: records() and the handwritten reader fill this struct by
// position.
struct t {
    int64_t id = 0;
    std::string name;
    double price = 0;
    bool active = false;
    int64_t quantity = 0;
};
// Declared in the record's own namespace, where argument-dependent lookup on tag<t> can find it.
// The field names and the type's text match those the handwritten pair uses.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "bench.Record.t", parenlib::field("id", &t::id), parenlib::field("name", &t::name),
        parenlib::field("price", &t::price), parenlib::field("active", &t::active),
        parenlib::field("quantity", &t::quantity));
}
// The JSON library's own converters: an object of the five members, each required and read
// with its type checked.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(t, id, name, price, active, quantity)
}  // namespace bench_record

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using record = bench_record::t;
namespace Conv = parenlib::Conv;
namespace Conv_error = parenlib::Conv_error;

// The benchmarks take a type like this as Impl and need three things from it: the document type
// doc, to_doc and of_doc.
struct ours {
    using doc = parenlib::Sexp::t;
    static doc to_doc(const record& r) { return parenlib::sexp_of(r); }
    static record of_doc(const doc& s) { return parenlib::of_sexp<record>(s); }
};

struct json {
    using doc = nlohmann::json;
    // The implicit conversion to the document calls the to_json that the macro above defines.
    static doc to_doc(const record& r) { return r; }
    static record of_doc(const doc& j) { return j.get<record>(); }
};

// What a careful hand-written pair looks like: the same form, field order, checks and texts.
struct handwritten {
    using doc = parenlib::Sexp::t;
    // Builds a list of name and value pairs in field order; the record with id 2 starts with (id
    // 2) and (name name2).
    static doc to_doc(const record& r) {
        return list({list({atom("id"), Conv::sexp_of_int(r.id)}),
                     list({atom("name"), Conv::sexp_of_string(r.name)}),
                     list({atom("price"), Conv::sexp_of_float(r.price)}),
                     list({atom("active"), Conv::sexp_of_bool(r.active)}),
                     list({atom("quantity"), Conv::sexp_of_int(r.quantity)})});
    }
    // Goes through the fields once in whatever order they come, collecting problems with the
    // names, then reports duplicates first, extra fields next and missing ones last. The code
    // after each error call relies on that call not returning.
    static record of_doc(const parenlib::Sexp::t& s) {
        static constexpr const char* loc = "bench.Record.t";
        if (s.is_atom()) {
            Conv_error::record_list_instead_atom(loc, s);
        }
        // An empty slot means the field has not been seen, which serves to detect both duplicates
        // and missing fields.
        std::optional<int64_t> id;
        std::optional<std::string> name;
        std::optional<double> price;
        std::optional<bool> active;
        std::optional<int64_t> quantity;
        std::vector<std::string> duplicates;
        std::vector<std::string> extras;
        // Read once, so the same setting holds for all the fields of this record.
        const bool check_extra = Conv::extra_fields_checked();
        for (const parenlib::Sexp::t& e : s.items()) {
            if (e.is_list() && e.items().size() == 2 && e.items()[0].is_atom()) {
                const std::string& n = e.items()[0].text();
                const parenlib::Sexp::t& v = e.items()[1];
                // Keeps the first value and records only the name of a repeat, whose value is not
                // converted: (id 1) (id 2) leaves id at 1 and puts id in duplicates.
                auto set = [&](auto& slot, auto read) {
                    if (slot) {
                        duplicates.push_back(n);
                    } else {
                        slot = read(v);
                    }
                };
                if (n == "id") {
                    set(id, Conv::int_of_sexp);
                } else if (n == "name") {
                    set(name, Conv::string_of_sexp);
                } else if (n == "price") {
                    set(price, Conv::float_of_sexp);
                } else if (n == "active") {
                    set(active, Conv::bool_of_sexp);
                } else if (n == "quantity") {
                    set(quantity, Conv::int_of_sexp);
                } else if (check_extra) {
                    // With the check off, an unknown field is skipped without a trace.
                    extras.push_back(n);
                }
            } else if (e.is_list() && e.items().size() == 1 && e.items()[0].is_atom()) {
                // A name without a value counts as extra even if the record has such a field. With
                // the check off, a lone (id) is skipped, and id is then reported as missing.
                if (check_extra) {
                    extras.push_back(e.items()[0].text());
                }
            } else {
                Conv_error::record_only_pairs_expected(loc, e);
            }
        }
        if (!duplicates.empty()) {
            // Names are passed last found first: extra fields a and then b are reported as b, a.
            // The same goes for extras below.
            Conv_error::record_duplicate_fields(loc, {duplicates.rbegin(), duplicates.rend()}, s);
        }
        if (!extras.empty()) {
            Conv_error::record_extra_fields(loc, {extras.rbegin(), extras.rend()}, s);
        }
        // All five names are passed with a flag telling which are missing, so one error can report
        // several.
        if (!id || !name || !price || !active || !quantity) {
            Conv_error::record_undefined_elements(loc, s,
                                                  {{!id, "id"},
                                                   {!name, "name"},
                                                   {!price, "price"},
                                                   {!active, "active"},
                                                   {!quantity, "quantity"}});
        }
        // Filled by position, and reached only when all five slots hold a value.
        return record{*id, std::move(*name), *price, *active, *quantity};
    }
};

const std::vector<record>& records() {
    static const std::vector<record> rs = [] {
        std::vector<record> v;
        for (int64_t i = 0; i < 1000; ++i) {
            // Record 2 is id 2, name2, price 1.0, active, quantity 6; names and ids are distinct
            // across the 1000 records.
            v.push_back(
                {i, "name" + std::to_string(i), static_cast<double>(i) * 0.5, i % 2 == 0, i * 3});
        }
        return v;
    }();
    return rs;
}

template <typename Impl>
void BM_sexp_of_record5(benchmark::State& state) {
    const auto& rs = records();
    for (auto _ : state) {
        for (const record& r : rs) {
            // The document is a temporary, so the time includes destroying it as well as building
            // it.
            benchmark::DoNotOptimize(Impl::to_doc(r));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rs.size()));
}

template <typename Impl>
void BM_of_sexp_record5(benchmark::State& state) {
    // Each implementation reads documents of its own type, made by its own to_doc before the
    // timing starts.
    std::vector<typename Impl::doc> docs;
    for (const record& r : records()) {
        docs.push_back(Impl::to_doc(r));
    }
    for (auto _ : state) {
        for (const typename Impl::doc& d : docs) {
            benchmark::DoNotOptimize(Impl::of_doc(d));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(docs.size()));
}

// The ratios in main find these by their full names, template argument included, so the names have
// to change together.
BENCHMARK_TEMPLATE(BM_sexp_of_record5, ours);
BENCHMARK_TEMPLATE(BM_sexp_of_record5, json);
BENCHMARK_TEMPLATE(BM_sexp_of_record5, handwritten);
BENCHMARK_TEMPLATE(BM_of_sexp_record5, ours);
BENCHMARK_TEMPLATE(BM_of_sexp_record5, json);
BENCHMARK_TEMPLATE(BM_of_sexp_record5, handwritten);

}  // namespace

int main(int argc, char** argv) {
    parenlib::init();
    // Ours is named in two ratios per direction, against the JSON library and against the
    // handwritten pair.
    return bench::run_with_ratios(
        argc, argv,
        {{"conv_sexp_of_record5", "BM_sexp_of_record5<ours>", "BM_sexp_of_record5<json>"},
         {"conv_of_sexp_record5", "BM_of_sexp_record5<ours>", "BM_of_sexp_record5<json>"},
         {"conv_sexp_of_record5_handwritten", "BM_sexp_of_record5<ours>",
          "BM_sexp_of_record5<handwritten>"},
         {"conv_of_sexp_record5_handwritten", "BM_of_sexp_record5<ours>",
          "BM_of_sexp_record5<handwritten>"}});
}
