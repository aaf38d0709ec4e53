#pragma once

#include <cstdint>

namespace Dovrin {

// Save result codes (ImageIOResult.code of ImageIO::Save and its encoders).
enum ImageSaveCode : int32_t {
    SaveOk = 0,
    SaveNoPath = 1,          // no file name given
    SaveNotWritable = 2,     // the file exists and cannot be written
    SaveBadName = 3,         // has a text, never produced by saving
    SaveNoPixels = 4,        // the image holds no pixels
    SaveEncoderFailed = 5,   // the encoder failed; the old file is untouched
    SaveExists = 6,          // the file exists and overwriting was not allowed
    SaveUnknownType = 8,     // the extension names no known type
    SaveCancelled = 9,       // stopped because cancelSave was set
    SaveReplacesSource = 10  // has a text, never produced by saving: the file
                             // is an image being worked on, refused before saving
};

}  // namespace Dovrin
