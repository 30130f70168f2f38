#pragma once

// Buffered, deferred-returning output over descriptors: the whole writer module.

#include "concurrency/unix/writer_background.hpp"
#include "concurrency/unix/writer_create.hpp"
#include "concurrency/unix/writer_exit_flush.hpp"
#include "concurrency/unix/writer_file.hpp"
#include "concurrency/unix/writer_flush.hpp"
#include "concurrency/unix/writer_pipe.hpp"
#include "concurrency/unix/writer_record.hpp"
#include "concurrency/unix/writer_write.hpp"
