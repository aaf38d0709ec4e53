#include "core/image/Image.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"

bool NoiseProfile::DecodeSampleImage(Image& image) const
{
    image.Free();
    if (!hasSample || sampleWidth <= 0 || sampleHeight <= 0)
        return false;
    image.Allocate(sampleWidth, sampleHeight, BitDepth8, false, false, false);
    const int64_t count = int64_t(sampleWidth) * sampleHeight;
    bool clean = true;
    // Each plane decodes from its stored bytes only; a short or damaged plane
    // yields what it holds and zeros after.
    for (int c = 0; c < ChannelCount; ++c)
        if (SampleImageCodec::Decode(samplePlane[c], samplePlaneSize[c], image.plane[c], count) != 0)
            clean = false;
    image.UpdateFingerprint();
    return clean;
}
