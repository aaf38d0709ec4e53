// Writes the default filter presets that the build puts into the Resources
// folder ("Presets/"); start-up copies them into the user's preset folder.
//
// Usage: WriteDefaultPresets PRESETS-FOLDER
#include "noise/FilterPreset.h"
#include "noise/FilterPresetFile.h"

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
    if (!MakeFolder(root) || !MakeFolder(root + "/Portrait") || !MakeFolder(root + "/Landscape"))
        return 1;

    bool ok = true;
    const FilterPreset standard = FilterPreset::Default(1);
    ok &= Write(standard, root + "/Standard.dfp");

    // Keeps more of the fine grain: for clean shots at low ISO.
    FilterPreset light = standard;
    for (int b = 0; b < FilterPreset::BandCount; ++b)
        light.bandReduction[b] = standard.bandReduction[b] * 0.6f;
    ok &= Write(light, root + "/Light.dfp");

    // Removes more noise, luminance and colour: for high-ISO shots.
    FilterPreset strong = standard;
    for (int b = 0; b < FilterPreset::BandCount; ++b)
        strong.bandNoiseLevel[b] = standard.bandNoiseLevel[b] * 1.4f;
    for (int c = 0; c < FilterPreset::ChannelCount; ++c)
        strong.channelReduction[c] = 1.0f;
    ok &= Write(strong, root + "/Strong.dfp");

    // Smooth skin: the edges smoothed, no sharpening.
    FilterPreset skin = standard;
    skin.smoothEdges = 1;
    for (int b = 0; b < FilterPreset::BandCount; ++b)
        skin.bandSharpening[b] = 0.0f;
    ok &= Write(skin, root + "/Portrait/Smooth Skin.dfp");

    // Foliage and rock: less reduction of the finest band, some sharpening.
    FilterPreset detail = standard;
    detail.bandReduction[0] = standard.bandReduction[0] * 0.5f;
    detail.bandSharpening[0] = 1.5f;
    detail.channelSharpen[0] = 1;
    ok &= Write(detail, root + "/Landscape/Fine Detail.dfp");
    return ok ? 0 : 1;
}
