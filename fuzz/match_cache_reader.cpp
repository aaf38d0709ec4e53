// Feeds arbitrary bytes to the profile matcher's cache reader, with a valid
// checksum trailer appended so that the entries themselves are explored;
// whatever reads must write back to the same bytes and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/StandardAllocator.h"
#include "core/streams/Checksum.h"
#include "core/streams/MemFile.h"
#include "noise/match/ProfileMatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(data, int64_t(size));
    stream.AppendChecksum();
    stream.Seek(0, false);
    ProfileMatcher matcher;
    if (!matcher.ReadFrom(stream))
        return 0;
    MemFile again(&DefaultStandardAllocator);
    matcher.WriteTo(again);
    again.Seek(0, false);
    ProfileMatcher reread;
    if (!reread.ReadFrom(again))
        __builtin_trap();
    MemFile third(&DefaultStandardAllocator);
    reread.WriteTo(third);
    if (third.Size() != again.Size() || std::memcmp(third.Data(), again.Data(), size_t(again.Size())) != 0)
        __builtin_trap();
    return 0;
}
