#pragma once

// Buffered, deferred-returning output over descriptors: the whole writer module.

#include "concurrency/unix/io/writer_background.hpp"
#include "concurrency/unix/io/writer_create.hpp"
#include "concurrency/unix/io/writer_exit_flush.hpp"
#include "concurrency/unix/io/writer_file.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/io/writer_pipe.hpp"
#include "concurrency/unix/io/writer_record.hpp"
#include "concurrency/unix/io/writer_write.hpp"
