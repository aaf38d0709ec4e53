#pragma once

#include <cstdint>
#include <string>

class NoiseProfile;

namespace Dovrin {

// Loads a .dnp file into the profile; a profile of an older version is
// rebuilt from its sample image. Returns the load code, or 6 when the
// rebuild failed (the profile's data are then cleared).
std::int32_t LoadProfileFile(NoiseProfile& profile, const std::string& path);

} // namespace Dovrin
