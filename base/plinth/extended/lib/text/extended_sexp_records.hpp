#pragma once

// Records in S-expression form: reading with unknown fields allowed, reading from some fields
// only, lists of records as compact tables, optional fields written explicitly, and a
// configuration loader that writes a sample when the file is missing.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "base/sexp/io/loader.hpp"

namespace plinth_extended::Extended_sexp {

// Raised inside `Of_sexp_error` by `filter_record`.
class Not_a_list_of_fields : public parenlib::Exception {};
class Invalid_field : public parenlib::Exn_magic::exn<Invalid_field, parenlib::Sexp::t> {
    using exn::exn;
};
class No_matching_fields : public parenlib::Exception {};

namespace detail {
// The fields of `record` named in `names`, as a new list; raises as `filter_record` says.
parenlib::Sexp::t kept_fields(const std::vector<std::string>& names,
                              const parenlib::Sexp::t& record);
// Runs `f` on `built`; a conversion failure pointing at `built` itself points at `given`.
template <typename F>
auto repointed(F&& f, const parenlib::Sexp::t& built, const parenlib::Sexp::t& given) {
    try {
        return f(built);
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        if (e.sexp().same_node(built)) {
            throw parenlib::Conv::Of_sexp_error(e.inner(), given);
        }
        throw;
    }
}
}  // namespace detail

// `of_sexp` of `s`, unknown fields skipped by record readers on this thread only.
template <typename F>
auto of_sexp_allow_extra_fields(F&& of_sexp, const parenlib::Sexp::t& s) {
    parenlib::Conv::Extra_fields_allowed allowed;
    return of_sexp(s);
}

// `of_sexp` of the fields of `record` named in `names`.
template <typename F>
auto filter_record(F&& of_sexp, const std::vector<std::string>& names,
                   const parenlib::Sexp::t& record) {
    return detail::repointed(of_sexp, detail::kept_fields(names, record), record);
}

namespace Records_table {

class Invalid_record_sexp
    : public parenlib::Exn_magic::exn<Invalid_record_sexp, parenlib::Sexp::t> {
    using exn::exn;
};
using fields = std::vector<std::pair<std::string, parenlib::Sexp::t>>;
class Record_sexp_missing_field
    : public parenlib::Exn_magic::exn<Record_sexp_missing_field, fields, std::string> {
    using exn::exn;
};
class Invalid_table_sexp : public parenlib::Exception {};

namespace detail {
parenlib::Sexp::t table_of_records(const std::vector<parenlib::Sexp::t>& records);
// One record S-expression a row, header names paired with the row's values.
std::vector<parenlib::Sexp::t> records_of_table(const parenlib::Sexp::t& table);
}  // namespace detail

// A header of the first record's field names, then one row of values a record.
template <typename F, typename R>
parenlib::Sexp::t sexp_of_t(F&& sexp_of, const std::vector<R>& records) {
    std::vector<parenlib::Sexp::t> written;
    written.reserve(records.size());
    for (const R& r : records) {
        written.push_back(sexp_of(r));
    }
    return detail::table_of_records(written);
}

template <typename F>
auto t_of_sexp(F&& of_sexp, const parenlib::Sexp::t& table) {
    std::vector<std::decay_t<decltype(of_sexp(table))>> out;
    for (const parenlib::Sexp::t& record : detail::records_of_table(table)) {
        out.push_back(Extended_sexp::detail::repointed(of_sexp, record, table));
    }
    return out;
}

}  // namespace Records_table

namespace detail {
parenlib::Sexp::t explicit_options_written(const std::vector<std::string>& names,
                                           const parenlib::Sexp::t& s);
parenlib::Sexp::t explicit_options_read(const std::vector<std::string>& names,
                                        const parenlib::Sexp::t& s);
}  // namespace detail

// `D` has `explicit_sexp_option_fields` (names), `t_of_sexp` and `sexp_of_t`; the listed
// optional fields are written (f ()) when absent and (f (v)) when present, fields sorted by
// name.
template <typename D>
struct Make_explicit_sexp_option {
    static auto t_of_sexp(const parenlib::Sexp::t& s) {
        return D::t_of_sexp(detail::explicit_options_read(D::explicit_sexp_option_fields, s));
    }
    template <typename T>
    static parenlib::Sexp::t sexp_of_t(const T& x) {
        return detail::explicit_options_written(D::explicit_sexp_option_fields, D::sexp_of_t(x));
    }
};

enum class on_missing { Exit, Raise };
struct sample_options {
    parenlib::Sexp::load_options load = {};
    on_missing action = on_missing::Exit;
    std::optional<std::string> note = std::nullopt;
};

namespace detail {
// Writes the sample to `file`, then exits with status 1 or raises Failure.
[[noreturn]] void write_sample(const std::string& file, const parenlib::Sexp::t& sample,
                               const sample_options& o);
void register_exceptions();
}  // namespace detail

// The value of `file`; when the file is missing, `sample` is written there instead and the
// call exits or raises.
template <typename W, typename R, typename T>
auto load_sexp_conv_exn_sample(const std::string& file, W&& sexp_of, R&& of_sexp, const T& sample,
                               const sample_options& o = {}) {
    if (!plinth::Plinth_sys::file_exists_exn(file)) {
        detail::write_sample(file, sexp_of(sample), o);
    }
    return parenlib::Sexp::load_sexp_conv_exn(file, of_sexp, o.load);
}

}  // namespace plinth_extended::Extended_sexp
