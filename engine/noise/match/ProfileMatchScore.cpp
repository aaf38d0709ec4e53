// Scoring a stored profile against an image by the EXIF facts of the
// profile's source image and of the image.

#include "noise/match/ProfileMatchScore.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/text/TextRoutines.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/profile/NoiseProfile.h"

using Dovrin::ExifSummary;

float RelativeDifference(float a, float b)
{
    // Has to precede the zero test: 0 against 0 gives 0, while 0 against 5 gives 1. Two infinities
    // of the same sign are equal and end here too.
    if (a == b)
        return 0.0f;
    // NaN from a damaged record would turn every later sum into NaN and the
    // profile could then be neither ranked nor refused.
    if (std::isnan(a) || std::isnan(b) || a == 0.0f || b == 0.0f || (a < 0.0f) != (b < 0.0f))
        return 1.0f;
    // Both values are now non-zero and of one sign, so the divisor below is above 0 and the order
    // of the arguments does not matter: 100 against 400 gives (400 - 100) / 400 = 0.75 either way.
    const float x = std::fabs(a);
    const float y = std::fabs(b);
    const float larger = x > y ? x : y;
    const float smaller = x > y ? y : x;
    // Infinity divided by infinity would be NaN, so this case needs its own answer.
    if (std::isinf(larger))
        return 1.0f;
    return (larger - smaller) / larger;
}

float PresentDifference(bool aPresent, float a, bool bPresent, float b)
{
    if (aPresent && bPresent)
        return RelativeDifference(a, b);
    return aPresent != bPresent ? 1.0f : 0.0f;
}

namespace {

// A text field of the summary without its blanks at either end; the field
// may lack its terminator.
std::string FieldText(const char* field, size_t size)
{
    // strnlen stops at the field size, so a field filled to its last byte is not read past its
    // end.
    return Dovrin::TrimBlanks(std::string(field, strnlen(field, size)));
}

// Deduces the size from the array type, so a caller cannot pass a wrong bound.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return FieldText(field, N);
}

} // namespace

// Reduces each criterion to a difference from 0 to 1 and adds them up by weight, so a lower score
// means a closer profile. FindMatchingProfile ranks by this raw score; MatchScore divides by the
// maximum.
float ProfileMatcher::ScoreProfile(const ExifSummary& p, const ExifSummary& i, const MatchingPriorities& priorities,
                                   bool& acceptable, float& maximum)
{
    // All or nothing: one differing text, make or model, counts as a full difference. Two empty
    // fields are equal.
    const float device = (FieldText(p.make) != FieldText(i.make) || FieldText(p.model) != FieldText(i.model)) ? 1.0f
                                                                                                              : 0.0f;
    const std::string pSoftware = FieldText(p.software);
    const std::string iSoftware = FieldText(i.software);
    // Counts only when both sides name their software; a missing name is not held against the
    // profile.
    const float software = (!pSoftware.empty() && !iSoftware.empty() && pSoftware != iSoftware) ? 1.0f : 0.0f;

    // The ISO rates are compared only when both sides have one, for example 400 against 800 gives
    // 0.5. Otherwise the exposure indexes stand in: both present are compared, one alone gives 1,
    // none gives 0.
    float iso;
    if (p.isoPresent && i.isoPresent)
        iso = RelativeDifference(float(p.iso), float(i.iso));
    else if (i.exposureIndexPresent)
        iso = p.exposureIndexPresent ? RelativeDifference(p.exposureIndex, i.exposureIndex) : 1.0f;
    else
        iso = p.exposureIndexPresent ? 1.0f : 0.0f;

    const float compression = PresentDifference(p.compressedBitsPerPixelPresent, float(p.compressedBitsPerPixel),
                                                i.compressedBitsPerPixelPresent, float(i.compressedBitsPerPixel));
    // Pixel dimensions decide when the image has an EXIF directory, else the x and y resolution.
    // Averaging the two parts keeps the result within 0 to 1: 4000 x 3000 against 2000 x 3000
    // gives (0 + 0.5) / 2 = 0.25.
    float resolution;
    if (i.hasExifDirectory)
        resolution = (RelativeDifference(float(p.height), float(i.height))
                      + RelativeDifference(float(p.width), float(i.width)))
                     * 0.5f;
    else
        resolution = (RelativeDifference(p.xResolution, i.xResolution)
                      + RelativeDifference(p.yResolution, i.yResolution))
                     * 0.5f;
    const float sharpness =
        PresentDifference(p.sharpnessPresent, float(p.sharpness), i.sharpnessPresent, float(i.sharpness));
    const float noiseReduction =
        PresentDifference(p.highIsoNoiseReductionPresent, float(p.highIsoNoiseReduction),
                          i.highIsoNoiseReductionPresent, float(i.highIsoNoiseReduction));
    const float light =
        PresentDifference(p.lightSourcePresent, float(p.lightSource), i.lightSourcePresent, float(i.lightSource));
    const float contrast =
        PresentDifference(p.contrastPresent, float(p.contrast), i.contrastPresent, float(i.contrast));
    const float saturation =
        PresentDifference(p.saturationPresent, float(p.saturation), i.saturationPresent, float(i.saturation));
    const float exposure =
        PresentDifference(p.exposureTimePresent, p.exposureTime, i.exposureTimePresent, i.exposureTime);

    const float wDevice = float(MatchingPriorityWeight(priorities.device));
    const float wIso = float(MatchingPriorityWeight(priorities.iso));
    const float wCompression = float(MatchingPriorityWeight(priorities.compression));
    const float wResolution = float(MatchingPriorityWeight(priorities.resolution));
    const float wSharpness = float(MatchingPriorityWeight(priorities.sharpness));
    const float wExposure = float(MatchingPriorityWeight(priorities.exposure));

    // Software, noise reduction, light, contrast and saturation have fixed weights that no
    // priority changes.
    const float score = software + 4.0f * noiseReduction + light + contrast + saturation + wDevice * device
                        + wIso * iso + wCompression * compression + wResolution * resolution
                        + wSharpness * sharpness + wExposure * exposure;
    // The 7 is the fixed weights 4 + 1 + 1 + 1; software is added only when it differs. With the
    // default priorities this is 7 + 9 + 4 + 1 + 1 + 1 + 1 = 24. It is at least 7, so MatchScore
    // can divide by it; a new term in the score needs its weight here too.
    maximum = 7.0f + software + wDevice + wIso + wCompression + wResolution + wSharpness + wExposure;

    // Priority "Match" demands a difference of exactly 0, so ISO 400 against 401 already refuses
    // the profile. The criteria with fixed weights cannot refuse one.
    acceptable = !((priorities.device == MatchingMatch && device != 0.0f)
                   || (priorities.iso == MatchingMatch && iso != 0.0f)
                   || (priorities.compression == MatchingMatch && compression != 0.0f)
                   || (priorities.resolution == MatchingMatch && resolution != 0.0f)
                   || (priorities.sharpness == MatchingMatch && sharpness != 0.0f)
                   || (priorities.exposure == MatchingMatch && exposure != 0.0f));
    return score;
}

float ProfileMatcher::MatchScore(const MatchingPriorities& priorities, uint32_t imageFingerprint,
                                 const ExifSummary& imageSummary, const NoiseProfile& profile)
{
    // Tested before the EXIF block is parsed, so a profile built from this image scores 1 even
    // without EXIF facts.
    if (profile.sourceFingerprint != 0 && profile.sourceFingerprint == imageFingerprint)
        return 1.0f;
    ExifSummary profileSummary;
    // The same clear, parse and terminate sequence as in RescanLocked, so a profile scored here is
    // summarised as it would be in the cache.
    profileSummary.Clear();
    Dovrin::ParseExifBlob(profileSummary, profile.exif.data, profile.exif.length);
    profileSummary.ForceTerminators();
    if (!profileSummary.present || !imageSummary.present)
        return -1.0f;
    bool acceptable = false;
    float maximum = 0.0f;
    const float score = ScoreProfile(profileSummary, imageSummary, priorities, acceptable, maximum);
    if (!acceptable)
        return 0.0f;
    // Turns the distance into a fit. With a maximum of 24 and only ISO differing by 0.5 at weight
    // 4, the score is 2 and the result 22 / 24, about 0.92.
    return (maximum - score) / maximum;
}
