// Writes the default filter presets kept in resources/presets, which the
// build puts into the resources folder ("Presets/") and start-up copies into
// the user's preset folder. The files in the repository are this program's
// output; a test writes them again and compares the bytes.
//
// Usage: WriteDefaultPresets PRESETS-FOLDER
//
// The values were chosen by filtering the quality sets (eighteen pictures
// under four camera-like noise levels and white noise, each with the profile
// measured on a chart shot with the same noise) and the demo photograph:
//   - "Light noise reduction": every band reduced at 0.6 of the default
//     amount leaves about twice the default's noise on flat patches (46 %
//     against 25 %) and keeps more fine detail (83 % against 73 % of the
//     clean picture's at the highest noise level), with the same gain over
//     the noisy input (within 0.05 dB) at every camera-like level. Stronger
//     cuts (0.5) lose gain; weaker ones (0.7) leave too little noise to tell.
//   - "Strong noise reduction": luminance reduced fully, as the colour
//     channels are, leaves about half the default's noise (13 % against
//     25 %; 6 % against 27 % under white noise) at an equal or better gain
//     and never makes a picture worse than its input. Raising the noise
//     level instead (1.15 or more) takes detail and goes below the input.
//   - "Filter and sharpen image": the default filter with the luminance's
//     high band sharpened at 0.5 brings the fine detail of textured pictures
//     back to that of the clean picture (100 % to 104 % at middle noise
//     levels, where the default keeps 92 % to 96 %); 1.0 overshoots to
//     106-110 % and costs over 2 dB at low noise.
// On the demo photograph with Auto Profile the sky keeps 43 % of its noise
// with the default, 64 % light, 22 % strong; the grass keeps 72 % of its
// fine-detail energy with the default, 82 % light, 62 % strong and 84 % with
// sharpening.
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool Write(const FilterPreset& preset, const std::string& path)
{
    if (SaveFilterPreset(preset, path.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: WriteDefaultPresets PRESETS-FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    if (!MakeFolder(root))
        return 1;

    // A new profile's colour space is YCrCb.
    const FilterPreset standard = FilterPreset::Default(1);
    bool ok = Write(standard, root + "/Default.dfp");

    FilterPreset sharpen = standard;
    sharpen.bandSharpening[0] = 0.5f;
    sharpen.channelSharpen[0] = 1;
    ok &= Write(sharpen, root + "/Filter and sharpen image.dfp");

    FilterPreset light = standard;
    for (int b = 0; b < FilterPreset::BandCount; ++b)
        light.bandReduction[b] = 0.6f;
    ok &= Write(light, root + "/Light noise reduction.dfp");

    FilterPreset strong = standard;
    strong.channelReduction[0] = 1.0f;
    ok &= Write(strong, root + "/Strong noise reduction.dfp");
    return ok ? 0 : 1;
}
