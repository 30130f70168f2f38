#pragma once

// The Unix side as programs see it: its public modules under their short names, a `Unix`
// namespace whose system calls answer with deferred values, and, under the names of the
// blocking channel operations, either the writer-based printing or deleted functions, so that
// code written under it cannot block the scheduler thread by accident.

#include <cstdio>
#include <cstdlib>

#include "concurrency/unix/io/io_stats.hpp"
#include "concurrency/unix/io/nimbic_print.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/nimbic_gc.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/signal.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"
#include "concurrency/unix/scheduler/work_group.hpp"
#include "concurrency/unix/syscalls/socket.hpp"
#include "concurrency/unix/syscalls/unix_syscalls.hpp"

namespace nimbic::Nimbic_unix::Std {

namespace Fd = nimbic::Fd;
namespace Nimbic_gc = nimbic::Nimbic_gc;
namespace In_thread = nimbic::In_thread;
namespace Io_stats = nimbic::Io_stats;
namespace Nimbic_print = nimbic::Nimbic_print;
namespace Reader = nimbic::Reader;
namespace Scheduler = nimbic::Nimbic_scheduler;
namespace Shutdown = nimbic::Shutdown;
namespace Socket = nimbic::Socket;
namespace Signal = nimbic::Signal;
namespace Nimbic_sys = nimbic::Nimbic_sys;
namespace Thread_safe = nimbic::Thread_safe;
namespace Work_group = nimbic::Unix_work_group;
namespace Writer = nimbic::Writer;

namespace Unix {
using namespace nimbic::Fd;
using namespace nimbic::Unix_syscalls;
}  // namespace Unix

using Nimbic_scheduler::schedule;
using Nimbic_scheduler::schedule_;
using Nimbic_scheduler::within;
using Nimbic_scheduler::within_;
using Shutdown::shutdown;

using Nimbic_print::eprintf;
using Nimbic_print::fprintf;
using Nimbic_print::prerr_char;
using Nimbic_print::prerr_endline;
using Nimbic_print::prerr_float;
using Nimbic_print::prerr_int;
using Nimbic_print::prerr_newline;
using Nimbic_print::prerr_string;
using Nimbic_print::print_char;
using Nimbic_print::print_endline;
using Nimbic_print::print_float;
using Nimbic_print::print_int;
using Nimbic_print::print_newline;
using Nimbic_print::print_string;
using Nimbic_print::printf;

// The blocking channel operations: any call fails to compile.
#define NIMBIC_THINK_ABOUT_BLOCKING(name)                                                          \
    template <typename... A>                                                                       \
    void name(A&&...) = delete;
NIMBIC_THINK_ABOUT_BLOCKING(open_in)
NIMBIC_THINK_ABOUT_BLOCKING(open_in_bin)
NIMBIC_THINK_ABOUT_BLOCKING(open_in_gen)
NIMBIC_THINK_ABOUT_BLOCKING(open_out)
NIMBIC_THINK_ABOUT_BLOCKING(open_out_bin)
NIMBIC_THINK_ABOUT_BLOCKING(open_out_gen)
NIMBIC_THINK_ABOUT_BLOCKING(close_in)
NIMBIC_THINK_ABOUT_BLOCKING(close_in_noerr)
NIMBIC_THINK_ABOUT_BLOCKING(close_out)
NIMBIC_THINK_ABOUT_BLOCKING(close_out_noerr)
NIMBIC_THINK_ABOUT_BLOCKING(input)
NIMBIC_THINK_ABOUT_BLOCKING(input_byte)
NIMBIC_THINK_ABOUT_BLOCKING(input_char)
NIMBIC_THINK_ABOUT_BLOCKING(input_line)
NIMBIC_THINK_ABOUT_BLOCKING(input_lines)
NIMBIC_THINK_ABOUT_BLOCKING(input_binary_int)
NIMBIC_THINK_ABOUT_BLOCKING(input_value)
NIMBIC_THINK_ABOUT_BLOCKING(really_input)
NIMBIC_THINK_ABOUT_BLOCKING(read_line)
NIMBIC_THINK_ABOUT_BLOCKING(read_int)
NIMBIC_THINK_ABOUT_BLOCKING(read_float)
NIMBIC_THINK_ABOUT_BLOCKING(output)
NIMBIC_THINK_ABOUT_BLOCKING(output_byte)
NIMBIC_THINK_ABOUT_BLOCKING(output_char)
NIMBIC_THINK_ABOUT_BLOCKING(output_string)
NIMBIC_THINK_ABOUT_BLOCKING(output_binary_int)
NIMBIC_THINK_ABOUT_BLOCKING(output_value)
NIMBIC_THINK_ABOUT_BLOCKING(seek_in)
NIMBIC_THINK_ABOUT_BLOCKING(seek_out)
NIMBIC_THINK_ABOUT_BLOCKING(pos_in)
NIMBIC_THINK_ABOUT_BLOCKING(pos_out)
NIMBIC_THINK_ABOUT_BLOCKING(in_channel_length)
NIMBIC_THINK_ABOUT_BLOCKING(out_channel_length)
NIMBIC_THINK_ABOUT_BLOCKING(set_binary_mode_in)
NIMBIC_THINK_ABOUT_BLOCKING(set_binary_mode_out)
NIMBIC_THINK_ABOUT_BLOCKING(flush)
NIMBIC_THINK_ABOUT_BLOCKING(flush_all)
namespace LargeFile {
NIMBIC_THINK_ABOUT_BLOCKING(seek_in)
NIMBIC_THINK_ABOUT_BLOCKING(seek_out)
NIMBIC_THINK_ABOUT_BLOCKING(pos_in)
NIMBIC_THINK_ABOUT_BLOCKING(pos_out)
NIMBIC_THINK_ABOUT_BLOCKING(in_channel_length)
NIMBIC_THINK_ABOUT_BLOCKING(out_channel_length)
}  // namespace LargeFile
// Processes end through `shutdown`.
NIMBIC_THINK_ABOUT_BLOCKING(exit)
#undef NIMBIC_THINK_ABOUT_BLOCKING

// Under an opened umbrella the C library's `exit` and `fprintf` are seen beside these, and a
// template loses a tie to them. These tie with them instead, so a call is ambiguous: it does
// not compile.
void exit(int) = delete;
void fprintf(std::FILE*, const char*, ...) = delete;

}  // namespace nimbic::Nimbic_unix::Std
