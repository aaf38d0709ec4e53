#pragma once

#include <cstdint>
#include <string>

namespace Dovrin {

// Small text routines of the engine's user texts.

// The text without leading and trailing spaces (only the space character).
std::string TrimBlanks(const std::string& text);
// "%i".
std::string IntToString(int32_t value);
// "%g".
std::string FloatToString(float value);
// "%#.*f" with `precision` digits; with precision 0 the truncated value as
// "%i".
std::string FloatToFixed(int precision, float value);
// Splits at the last slash: the folder before it and the file name after
// it; without a slash the folder is empty and the name the whole path.
void SplitPath(const std::string& path, std::string& folder, std::string& fileName);
// The path without one final slash.
std::string RemoveTrailingSlash(const std::string& path);

}  // namespace Dovrin
