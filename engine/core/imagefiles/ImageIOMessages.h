#pragma once

#include <cstdint>
#include <string>

namespace Dovrin {

// The user's text for a failed (or, with a message, doubtful) image load:
// a head naming the file, when `fileName` is not empty, and the reason for
// the load code. `message` may be null.
std::string ImageLoadErrorText(const std::string& fileName, int32_t code, const char* message);

// The same for a save code; `message` is not used.
std::string ImageSaveErrorText(const std::string& fileName, int32_t code, const char* message);

}  // namespace Dovrin
