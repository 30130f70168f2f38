#pragma once

// The extra layer as programs see it: its public modules under their usual names, in the
// package's order. The full library, kernel and Unix side included, is `nimbic::Std`
// (nimbic_std.hpp).

#include "concurrency/extra/files/file_tail.hpp"
#include "concurrency/extra/files/file_writer.hpp"
#include "concurrency/extra/files/lock_file.hpp"
#include "concurrency/extra/files/persistent_singleton.hpp"
#include "concurrency/extra/files/tcp_file_client.hpp"
#include "concurrency/extra/files/tcp_file_server.hpp"
#include "concurrency/extra/log/log.hpp"
#include "concurrency/extra/log/log_global.hpp"
#include "concurrency/extra/log/log_reader.hpp"
#include "concurrency/extra/log/log_rotating_file.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/extra/rpc/rpc_streaming.hpp"
#include "concurrency/extra/rpc/rpc_versioned.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/tcp/unpack_sequence.hpp"
#include "concurrency/extra/typed/typed_tcp.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp.hpp"
#include "concurrency/extra/weak_hashtbl.hpp"

namespace nimbic::Nimbic_extra::Std {

namespace File_tail = nimbic::File_tail;
namespace File_writer = nimbic::File_writer;
namespace Lock_file = nimbic::Lock_file;
namespace Log = nimbic::Log;
namespace Persistent_singleton = nimbic::Persistent_singleton;
namespace Rpc = nimbic::Rpc;
namespace Tcp = nimbic::Tcp;
namespace Tcp_file = nimbic::Tcp_file;
namespace Typed_tcp = nimbic::Typed_tcp;
namespace Unpack_sequence = nimbic::Unpack_sequence;
namespace Versioned_rpc = nimbic::Versioned_rpc;
namespace Versioned_typed_tcp = nimbic::Versioned_typed_tcp;
namespace Weak_hashtbl = nimbic::Weak_hashtbl;

}  // namespace nimbic::Nimbic_extra::Std
