#pragma once

#include <cstdint>
#include <cstdio>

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

// Opening a file that is to be read as data. A path is looked at once: a
// check by name followed by a second open by name could meet another file
// (a FIFO renamed over the image in between blocks the reader for ever), so
// readers take the descriptor this open gives and never the path again.
enum class ReadOpen {
    Opened,       // a regular file, open for reading
    Missing,      // no path, or nothing can be found under it
    Unreadable,   // it exists but cannot be opened, or is no regular file
};

struct ReadableFile {
    ReadOpen outcome = ReadOpen::Missing;
    int fd = -1;  // open, close-on-exec, blocking reads; the caller closes it
};

// Opens `path` for reading without waiting for anything: a FIFO, a device
// or a folder is refused by the type of what was opened, never by a second
// look at the name.
ReadableFile OpenRegularFileForReading(const char* path);

// A second descriptor on the same open file, positioned at its start, for a
// library that closes what it is given; -1 on failure. It is never one of
// the standard descriptors 0 to 2, which some libraries treat as unset.
int DuplicateFromStart(int fd);

// A stdio stream ("rb") on a duplicate of `fd` from its start; fclose closes
// only the duplicate. Null on failure.
FILE* ReadStreamOn(int fd);

}  // namespace Dovrin
