#pragma once

#include <cstdint>
#include <string>

namespace Dovrin {
class ImageIO;
}

// Result codes of a failed Auto Match as the callers see them: 1 and 4 come
// from ProfileMatcher::FindMatchingProfile, 2 and 3 are decided by the
// callers before they match.
constexpr int32_t MatchErrorNoMatch = 1;
constexpr int32_t MatchErrorNoExif = 2;
constexpr int32_t MatchErrorNoImage = 3;
constexpr int32_t MatchErrorNoProfiles = 4;

// The user message after a failed Auto Match of the image at `imagePath`
// (empty for an image without a file) in `folder`; `image` may be null. Codes
// other than 1 to 4 give the opening sentence alone.
std::string ProfileMatchErrorText(const std::string& imagePath, const std::string& folder, int32_t code,
                                  const Dovrin::ImageIO* image);
