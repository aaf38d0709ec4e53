#pragma once

#include "core/imagefiles/ImageIO.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

namespace Dovrin {

// Everything one image needs during its turn of a batch: the loaded source,
// its profile and preset, and an engine wired to them with the default
// filter parameters. Released when the turn ends.
struct ImageTurn {
    ImageIO source;
    NoiseProfile profile;
    FilterPreset preset = FilterPreset::Default(1);
    FilterEngine engine;
    // Status of an Auto Profile of this image (AutoProfileImage), -1 without one.
    int autoProfileStatus = -1;

    ImageTurn();
    ImageTurn(const ImageTurn&) = delete;
    ImageTurn& operator=(const ImageTurn&) = delete;
};

}  // namespace Dovrin
