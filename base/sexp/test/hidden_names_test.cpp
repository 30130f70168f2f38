// The members each unit keeps to itself stay out of a caller's reach. A probe names a member
// through a view of the unit and a fallback of the same name: if the unit offers the member,
// the lookup is ambiguous and this file does not compile.

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "base/sexp/io/loader.hpp"
#include "base/sexp/io/save.hpp"

namespace {

// The printers' buffers and the saving steps, the parser's steps and the readers' and
// loaders' building blocks.
namespace Sexp_probe {
namespace Fallback {
inline constexpr bool buffer = false;
inline constexpr bool with_new_buffer = false;
inline constexpr bool output_sexp_nl = false;
inline constexpr bool output_sexps_nl = false;
inline constexpr bool temp_file_name = false;
inline constexpr bool open_temp_file = false;
inline constexpr bool save_of_output = false;
inline constexpr bool set_parse_pos = false;
inline constexpr bool mk_parse_pos = false;
inline constexpr bool raise_parse_error = false;
inline constexpr bool raise_unexpected_char = false;
inline constexpr bool bump_found_atom = false;
inline constexpr bool mk_cont = false;
inline constexpr bool mk_cont_state = false;
inline constexpr bool mk_cont_parser = false;
inline constexpr bool mk_this_parse = false;
inline constexpr bool gen_input_sexp = false;
inline constexpr bool gen_input_rev_sexps = false;
inline constexpr bool of_string_bigstring = false;
inline constexpr bool get_bstr_sub_str = false;
inline constexpr bool gen_load_rev_sexps = false;
inline constexpr bool gen_load_sexp = false;
inline constexpr bool gen_of_string_conv = false;
inline constexpr bool gen_of_string_conv_exn = false;
}  // namespace Fallback
namespace View {
using namespace ::parenlib::Sexp;
using namespace Fallback;
}  // namespace View
static_assert(!View::buffer && !View::with_new_buffer && !View::output_sexp_nl &&
              !View::output_sexps_nl && !View::temp_file_name && !View::open_temp_file &&
              !View::save_of_output);
static_assert(!View::set_parse_pos && !View::mk_parse_pos && !View::raise_parse_error &&
              !View::raise_unexpected_char && !View::bump_found_atom && !View::mk_cont &&
              !View::mk_cont_state && !View::mk_cont_parser);
static_assert(!View::mk_this_parse && !View::gen_input_sexp && !View::gen_input_rev_sexps &&
              !View::of_string_bigstring && !View::get_bstr_sub_str && !View::gen_load_rev_sexps &&
              !View::gen_load_sexp && !View::gen_of_string_conv && !View::gen_of_string_conv_exn);
}  // namespace Sexp_probe

// The registry's lookups, the exceptions they leave by, and its rendering of an exception.
namespace Exn_converter_probe {
namespace Fallback {
inline constexpr bool Found_sexp = false;
inline constexpr bool Found_sexp_opt = false;
inline constexpr bool find_auto = false;
inline constexpr bool find_slow = false;
inline constexpr bool clean_up_handler = false;
inline constexpr bool exn_to_string = false;
}  // namespace Fallback
namespace View {
using namespace ::parenlib::Conv::Exn_converter;
using namespace Fallback;
}  // namespace View
namespace Conv_view {
using namespace ::parenlib::Conv;
using namespace Fallback;
}  // namespace Conv_view
static_assert(!View::Found_sexp && !View::Found_sexp_opt && !View::find_auto && !View::find_slow &&
              !View::clean_up_handler && !View::exn_to_string && !Conv_view::exn_to_string);
}  // namespace Exn_converter_probe

}  // namespace
