#pragma once

#include <string>

class FilterEngine;
class NoiseProfile;

namespace Dovrin {

class ImageIO;
struct BatchRunner;

// Smart Profile of one image into `profile` (the engine's current profile),
// with the warnings of an Auto Profile choice; false after reporting
// "Smart profile failed.".
bool SmartProfileImage(BatchRunner& runner, FilterEngine& engine, NoiseProfile& profile, const ImageIO& image,
                       const std::string& path);

} // namespace Dovrin
