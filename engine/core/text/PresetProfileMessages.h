#pragma once

#include <cstdint>
#include <string>

namespace Dovrin {

// The user's texts after a failed save or load of a filter preset or a
// device noise profile: a header naming the path (when it is not empty) and
// the reason for the operation's code. They never fail.
std::string PresetSaveErrorText(const std::string& path, int32_t code);
std::string PresetLoadErrorText(const std::string& path, int32_t code);
std::string ProfileSaveErrorText(const std::string& path, int32_t code);
std::string ProfileLoadErrorText(const std::string& path, int32_t code);

}  // namespace Dovrin
