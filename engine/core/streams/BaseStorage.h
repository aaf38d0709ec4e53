#pragma once

#include <cstdint>

// The fixed addend of the rolling byte scrambler. Profile files written with
// a non-zero key depend on it: never change it.
constexpr uint8_t ScrambleAddend = 0x5D;

// A byte stream with a read/write position, on which the engine's file
// formats are written and parsed. Reads never run past the end: a read that
// does not fit fails and consumes nothing.
class BaseStorage {
public:
    virtual void Reserve(int64_t size) = 0;
    virtual ~BaseStorage();
    virtual void Write(const void* bytes, int64_t count) = 0;
    virtual bool Read(void* buffer, int64_t count) = 0;
    virtual void AppendChecksum() = 0;
    virtual bool VerifyChecksum() = 0;

    // Reads `count` bytes that were written with MemFile::WriteScrambled and
    // the same key byte, and restores them. False when the read fails.
    bool ReadScrambled(void* buffer, int64_t count, uint8_t key);

    // Reads single bytes up to and including a NUL into `buffer`. False when
    // the stream ends first or `capacity` bytes were stored without a NUL.
    bool ReadCString(char* buffer, int64_t capacity);

protected:
    BaseStorage() = default;
    BaseStorage(const BaseStorage&) = delete;
    BaseStorage& operator=(const BaseStorage&) = delete;
};
