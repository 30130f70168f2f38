// The members each Unix-side unit keeps to itself stay out of a caller's reach. A probe names a
// member through a view of the unit and a fallback of the same name: if the unit offers the
// member, the lookup is ambiguous and this file does not compile.

#include "concurrency/unix/io/nimbic_print.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/reader_sexp.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/io/writer_age.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"

namespace {
namespace Unit_probe {
namespace Fallback {
// Every constant is false, so a probe of the form !View::name holds when the lookup finds this one
// alone. A probed name needs an entry here, or the lookup finds nothing and the probe does not
// compile. When a unit renames one of these helpers, its entry and its probe have to take the new
// name too, since the old one would go on finding just the fallback.
inline constexpr bool run_holding_nimbic_lock = false;
inline constexpr bool ensure_in_a_thread = false;
inline constexpr bool start_watching = false;
inline constexpr bool get_data = false;
inline constexpr bool consume = false;
inline constexpr bool use = false;
inline constexpr bool do_read = false;
inline constexpr bool first_char = false;
inline constexpr bool read_until_gen = false;
inline constexpr bool read_line_gen = false;
inline constexpr bool read_available = false;
inline constexpr bool gen_read_sexp = false;
inline constexpr bool gen_read_sexps = false;
inline constexpr bool gen_load = false;
inline constexpr bool convert = false;
inline constexpr bool do_printf = false;
inline constexpr bool start_write = false;
inline constexpr bool stop_permanently = false;
inline constexpr bool die = false;
inline constexpr bool write_pending_now = false;
inline constexpr bool with_writer_exclusive = false;
inline constexpr bool fill_flushes = false;
inline constexpr bool ensure_can_write = false;
inline constexpr bool with_close = false;
inline constexpr bool is_stopped_permanently = false;
inline constexpr bool iovecs_length = false;
inline constexpr bool sexp_of_writer = false;
inline constexpr bool got_bytes = false;
inline constexpr bool schedule_unscheduled = false;
inline constexpr bool add_iovec = false;
inline constexpr bool give_buf = false;
inline constexpr bool new_buffer = false;
inline constexpr bool release_buffer = false;
inline constexpr bool maybe_start_writer = false;
inline constexpr bool write_inner = false;
inline constexpr bool write_char_inner = false;
inline constexpr bool sexp_to_buffer = false;
inline constexpr bool apply_umask = false;
inline constexpr bool check_record = false;
inline constexpr bool check = false;
inline constexpr bool Check_buffer_age = false;
}  // namespace Fallback
// A qualified lookup such as VIEW::name first searches the view's own declarations and, finding
// none, follows both using-directives and merges what they give; two different entities under one
// name make it ambiguous. The view must therefore declare nothing itself, as such a declaration
// would end the search early and hide the clash.
#define UNIX_UNIT_VIEW(VIEW, UNIT)                                                                 \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }
// The units are written with their full path because each view takes its unit's name: inside the
// view, a plain Thread_safe would name the view itself.
UNIX_UNIT_VIEW(Thread_safe, ::nimbic::Thread_safe)
UNIX_UNIT_VIEW(Fd, ::nimbic::Fd)
UNIX_UNIT_VIEW(Reader, ::nimbic::Reader)
UNIX_UNIT_VIEW(Nimbic_print, ::nimbic::Nimbic_print)
UNIX_UNIT_VIEW(Writer, ::nimbic::Writer)
#undef UNIX_UNIT_VIEW

static_assert(!Thread_safe::run_holding_nimbic_lock && !Thread_safe::ensure_in_a_thread);
// The probes see what the headers included above declare, so a helper that exists in a unit's
// source file alone causes no clash.
static_assert(!Fd::start_watching);
// Three reader headers are included, so a helper that one of them declares in nimbic::Reader is
// caught here, whichever it is.
static_assert(!Reader::get_data && !Reader::consume && !Reader::use && !Reader::do_read &&
              !Reader::first_char && !Reader::read_until_gen && !Reader::read_line_gen &&
              !Reader::read_available && !Reader::gen_read_sexp && !Reader::gen_read_sexps &&
              !Reader::gen_load && !Reader::convert);
static_assert(!Nimbic_print::do_printf);
// The clash arises while the name is looked up, so it does not matter whether a unit would offer
// Check_buffer_age as a function, a type or a namespace.
static_assert(!Writer::start_write && !Writer::stop_permanently && !Writer::die &&
              !Writer::write_pending_now && !Writer::with_writer_exclusive &&
              !Writer::fill_flushes && !Writer::ensure_can_write && !Writer::with_close &&
              !Writer::is_stopped_permanently && !Writer::iovecs_length &&
              !Writer::sexp_of_writer && !Writer::got_bytes && !Writer::schedule_unscheduled &&
              !Writer::add_iovec && !Writer::give_buf && !Writer::new_buffer &&
              !Writer::release_buffer && !Writer::maybe_start_writer && !Writer::write_inner &&
              !Writer::write_char_inner && !Writer::sexp_to_buffer && !Writer::apply_umask &&
              !Writer::check_record && !Writer::check && !Writer::Check_buffer_age);
}  // namespace Unit_probe
}  // namespace
