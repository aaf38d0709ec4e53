#pragma once

#include <cstdint>

namespace Dovrin {

// Whole transfers on a file descriptor. write() and read() may move fewer
// bytes than asked (signals, pipes, large counts), so every caller that
// needs all of them loops; these are that loop, once. Each call moves at
// most 1 GiB, and a call interrupted by a signal is repeated.

// Writes all `count` bytes; false on an error or when nothing more can be
// written (a full disk or a file-size limit).
bool WriteFully(int fd, const void* bytes, int64_t count);

// Reads all `count` bytes; false on an error or when the file ends first.
// `done`, when given, receives how many bytes arrived either way.
bool ReadFully(int fd, void* buffer, int64_t count, int64_t* done = nullptr);

}  // namespace Dovrin
