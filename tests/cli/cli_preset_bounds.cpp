// DovrinCL refuses a preset beyond the bounds of what the filter settings
// panel sets (every level -5 or 999, a sharpening switch of 255) before the
// first image, as a damaged file: exit 2, nothing written. A preset at the
// panel's extremes filters as usual.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

clitest::RunResult RunWithPreset(const clitest::TempFolder& folder, const FilterPreset& preset)
{
    EXPECT_EQ(SaveFilterPreset(preset, (folder / "p.dfp").c_str()), 0);
    std::filesystem::remove_all(folder / "out");
    return clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=png", "-o=out", "p.dfp", "img.png"}, folder.Path(),
                               {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

FilterPreset EveryLevel(float value)
{
    FilterPreset p = FilterPreset::Default(1);
    for (float& v : p.bandNoiseLevel)
        v = value;
    for (float& v : p.channelNoiseLevel)
        v = value;
    return p;
}

} // namespace

TEST(CliPresetBounds, PresetsBeyondThePanelsBoundsEndTheRunBeforeAnyImage)
{
    clitest::TempFolder folder;
    clitest::WritePng(folder / "img.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 9));
    FilterPreset sharpenSwitch = FilterPreset::Default(1);
    sharpenSwitch.channelSharpen[0] = 255;
    FilterPreset reduction = FilterPreset::Default(1);
    reduction.channelReduction[1] = 40.0f;
    for (const FilterPreset& bad : {EveryLevel(-5.0f), EveryLevel(999.0f), sharpenSwitch, reduction}) {
        const clitest::RunResult run = RunWithPreset(folder, bad);
        EXPECT_EQ(run.exitCode, 2) << run.out;
        EXPECT_NE(run.out.find("Dovrin tried to load filter preset from file:\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("File reading error or format error."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Processing img.png"), std::string::npos) << run.out;
        EXPECT_FALSE(clitest::FileExists(folder / "out/img_filtered.png"));
    }
    // The panel's strongest settings are used.
    FilterPreset strongest = EveryLevel(2.5f);
    for (float& v : strongest.bandSharpening)
        v = 2.5f;
    strongest.channelSharpen[0] = strongest.channelSharpen[1] = strongest.channelSharpen[2] = 1;
    const clitest::RunResult good = RunWithPreset(folder, strongest);
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_TRUE(clitest::FileExists(folder / "out/img_filtered.png"));
}
