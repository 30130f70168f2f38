/*
 * Turns a converter's failure into one that carries a place in the source, and gives the reader's
 * exceptions their S-expression forms. run_located pairs the converter's inner exception with the
 * annotated node it rejected; get_conv_exn turns such a pair into a raisable error with file, line
 * and column. The registered renderings nest, since a wrapping exception renders the one it holds
 * through sexp_of_exn.
 */
#include "base/sexp/io/conv_reader.hpp"

#include <vector>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/parse_error.hpp"

namespace parenlib::Sexp::Annotated {

std::optional<Error> detail::run_located(const std::function<void(const Sexp::t&)>& convert,
                                         const t& a) {
    try {
        convert(a.get_sexp());
        return std::nullopt;
    } catch (const Conv::Of_sexp_error& e) {
        // The converter saw only the plain value, so the node it rejected is looked up in the
        // annotated tree to recover its range.
        if (std::optional<t> found = find_sexp(a, e.sexp())) {
            return Error{e.inner(), *std::move(found)};
        }
        // The rejected node was not found in this tree, so there is no position to report and the
        // exception goes on unchanged.
        throw;
    }
}

Conv::Of_sexp_error get_conv_exn(const std::string& file, std::exception_ptr exc, const t& a) {
    const pos& start = a.get_range().start_pos;
    std::string location = format("%s:%d:%d", file, start.line, start.col);
    return Conv::Of_sexp_error(
        std::make_exception_ptr(Conv_exn(std::move(location), std::move(exc))), a.get_sexp());
}

}  // namespace parenlib::Sexp::Annotated

namespace parenlib::Sexp {

void register_reader_exceptions() {
    auto field = [](const char* name, t value) { return list({atom(name), std::move(value)}); };
    auto number = [](int64_t n) { return atom(std::to_string(n)); };
    Conv::Exn_converter::add_auto<Parse_error>([=](const Parse_error& e) {
        const Parse_pos::t& p = e.state().position;
        return list(
            {atom("Parenlib.Sexp.Parse_error"),
             list({field("location", atom(e.location())), field("err_msg", atom(e.err_msg())),
                   field("text_line", number(p.text_line)), field("text_char", number(p.text_char)),
                   field("global_offset", number(p.global_offset)),
                   field("buf_pos", number(p.buf_pos))})});
    });
    Conv::Exn_converter::add_auto<Annotated::Conv_exn>(
        [](const Annotated::Conv_exn& e) {
            return list({atom("Parenlib.Sexp.Annotated.Conv_exn"), atom(e.location()),
                         Conv::sexp_of_exn(e.inner())});
        },
        [](const Annotated::Conv_exn& e) { return std::vector{e.inner()}; });
    Conv::Exn_converter::add_auto<Of_string_conv_exn::E>(
        [=](const Of_string_conv_exn::E& e) {
            return list({atom("Parenlib.Sexp.Of_string_conv_exn.E"),
                         list({field("exc", Conv::sexp_of_exn(e.exc())), field("sexp", e.sexp()),
                               field("sub_sexp", e.sub_sexp())})});
        },
        [](const Of_string_conv_exn::E& e) { return std::vector{e.exc()}; });
}

}  // namespace parenlib::Sexp
