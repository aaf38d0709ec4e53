#pragma once

#include <cstdint>

namespace Dovrin {

// What every image load and save returns: a code (the meanings are those of
// the readers and writers; 0 is success) and an optional text that callers
// pass through to the user message. The readers set the text only for an
// image that loaded but whose metadata could not be read (code 0), to a
// static string.
struct ImageIOResult {
    int32_t code = 0;
    const char* message = nullptr;
};

// The text of a JPEG whose EXIF block is present but cannot be read.
constexpr const char* DamagedExifMessage = "The EXIF data block of the file is damaged and cannot be read.";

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
