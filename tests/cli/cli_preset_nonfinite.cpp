// DovrinCL given a preset file whose floats are not finite refuses it
// before the first image: one error, exit code 2, nothing written.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

// A current-format preset file (version "502", magic 0x2DFA) holding the
// default YCrCb settings with one float field replaced.
std::string PresetFileWith(int field, float value)
{
    std::string file("502\0\xFA\x2D", 6);
    file.append(8, '\0');
    float floats[19] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.6f, 1, 1, 1, 1, 0, 0, 0};
    floats[field] = value;
    file.append(reinterpret_cast<const char*>(floats), sizeof floats);
    const char options[12] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    file.append(options, sizeof options);
    return file;
}

clitest::RunResult RunWithPreset(const clitest::TempFolder& folder, const std::string& preset)
{
    return clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=png", "-o=out", preset, "img.png"}, folder.Path(),
                               {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

TEST(PresetNonfinite, RefusedPresetEndsTheRunBeforeAnyImage)
{
    clitest::TempFolder folder;
    clitest::WritePng(folder / "img.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 9));
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f};
    for (float value : values) {
        clitest::WriteFile(folder / "bad.dfp", PresetFileWith(11, value));
        const clitest::RunResult run = RunWithPreset(folder, "bad.dfp");
        EXPECT_EQ(run.exitCode, 2) << run.out;
        EXPECT_NE(run.out.find("Dovrin tried to load filter preset from file:\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("File reading error or format error."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Processing img.png"), std::string::npos) << run.out;
        EXPECT_TRUE(!std::filesystem::exists(folder / "out") || std::filesystem::is_empty(folder / "out"));
    }
    // The same file with a finite value in that place is used.
    clitest::WriteFile(folder / "good.dfp", PresetFileWith(11, 0.8f));
    const clitest::RunResult good = RunWithPreset(folder, "good.dfp");
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_TRUE(clitest::FileExists(folder / "out/img_filtered.png"));
}

} // namespace
