#pragma once

#include <cstdint>

namespace Dovrin {

// What every image load and save returns: a code (the meanings are those of
// the readers and writers; 0 is success) and an optional text that callers
// pass through to the user message. The readers never set the text.
struct ImageIOResult {
    int32_t code = 0;
    const char* message = nullptr;
};

// Load result codes.
enum ImageLoadCode : int32_t {
    LoadOk = 0,
    LoadFileMissing = 1,
    LoadFileUnreadable = 2,
    LoadBadJpeg = 3,
    LoadBadTiff = 5,
    LoadTiffCompression = 6,
    LoadTiffLayers = 7,
    LoadTiffSamples = 9,
    LoadBadPng = 11,
    LoadUnknownType = 12,
    LoadCancelled = 13
};

}  // namespace Dovrin
