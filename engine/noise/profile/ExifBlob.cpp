#include "noise/profile/ExifBlob.h"

#include <cstring>

#include "core/memory/Memory.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"

ExifBlob::ExifBlob(const ExifBlob& other)
{
    Assign(other.data, other.length);
}

ExifBlob& ExifBlob::operator=(const ExifBlob& other)
{
    if (this != &other)
        Assign(other.data, other.length);
    return *this;
}

ExifBlob::~ExifBlob()
{
    Clear();
}

void ExifBlob::Clear()
{
    Free(data);
    data = nullptr;
    length = 0;
}

void ExifBlob::Allocate(uint64_t newLength)
{
    Clear();
    if (newLength == 0)
        return;
    data = static_cast<uint8_t*>(Malloc(static_cast<int64_t>(newLength), DataTag));
    length = newLength;
}

void ExifBlob::Assign(const uint8_t* bytes, uint64_t newLength)
{
    if (bytes == nullptr || newLength == 0) {
        Clear();
        return;
    }
    // Copy before freeing: the source may be our own data.
    uint8_t* copy = static_cast<uint8_t*>(Malloc(static_cast<int64_t>(newLength), DataTag));
    std::memcpy(copy, bytes, newLength);
    Clear();
    data = copy;
    length = newLength;
}

bool ExifBlob::SaveToFile(const char* path) const
{
    if (length == 0 || data == nullptr)
        return true;
    // Through a stream and a temporary file, so that a failed export never
    // leaves a half-written file over an existing one.
    MemFile stream(static_cast<int64_t>(length), &DefaultStandardAllocator);
    stream.Write(data, static_cast<int64_t>(length));
    return stream.SaveFile(path) == 0;
}
