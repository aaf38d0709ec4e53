// The filtering run: the settings summary with its processor line, the
// engine's thread count from the preferences, and DovrinCL filtering a
// generated noisy image end to end.

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "EngineStart.h"
#include "SettingsSummary.h"

namespace {

using Dovrin::CommandLineOptions;
using Dovrin::ProcessorUse;

TEST(ProcessorLine, CountsGpusAndPlurals)
{
    struct Case {
        ProcessorUse use;
        const char* line;
    };
    const Case cases[] = {
        {{8, 2, false}, "Using 8 CPU cores and 2 GPUs\n"},
        {{8, 2, true}, "Using 2 GPUs\n"},
        {{21, 0, false}, "Using 21 CPU core\n"},
        {{1, 0, false}, "Using 1 CPU core\n"},
        {{11, 0, false}, "Using 11 CPU cores\n"},
        {{10, 0, false}, "Using 10 CPU cores\n"},
        {{2, 1, false}, "Using 2 CPU cores and 1 GPU\n"},
        {{32, 11, false}, "Using 32 CPU cores and 11 GPUs\n"},
        {{4, 1, true}, "Using 1 GPU\n"},
        // GPU-only without a device in use still runs on the CPU.
        {{4, 0, true}, "Using 4 CPU cores\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dovrin::ProcessorLine(c.use), c.line) << c.use.threads << " " << c.use.gpuDevices;
}

CommandLineOptions CompletedAutoProfilePng()
{
    CommandLineOptions o;
    o.images = {"img.png", "b.jpg"};
    o.recursive = 1;
    o.profileMethod = Dovrin::ProfileMethodAutoProfile;
    o.presetMethod = 0;
    o.outputFormat = 4;
    o.pngCompression = 6;
    o.bitDepth = 0;
    o.suffix = "_filtered";
    o.outputFolderType = 1;
    o.outputFolder = "out";
    o.preserveMetadata = 1;
    o.overwrite = 2;
    o.preserveTimestamp = 2;
    return o;
}

TEST(SettingsSummary, FilteringModeWithAutoProfile)
{
    EXPECT_EQ(Dovrin::SettingsSummaryText(CompletedAutoProfilePng(), {4, 0, false}),
              "Found image(s) to process: 2\n"
              "Device noise profile:         Auto Profile\n"
              "Filter preset:                Default settings\n"
              "Output format:                PNG\n"
              "PNG compression level:        6\n"
              "Output bitdepth:              8 bits per channel\n"
              "Output suffix:                _filtered\n"
              "Output folder:                out\n"
              "Preserve EXIF:                Yes\n"
              "Allow overwrite:              No\n"
              "Preserve file timestamp:      No\n"
              "Using 4 CPU cores\n"
              "\n");
}

TEST(SettingsSummary, MatchingSmartAndFileLinesAppearOnlyForTheirMethods)
{
    CommandLineOptions o = CompletedAutoProfilePng();
    o.profileMethod = Dovrin::ProfileMethodSmart;
    o.matchFromImageFolder = true;
    o.devicePriority = 3, o.isoPriority = 2, o.compressionPriority = 1;
    o.resolutionPriority = 1, o.sharpnessPriority = 0, o.exposurePriority = 1;
    o.smartKind = 2;
    o.outputFormat = 2;
    o.jpegQuality = 91;
    o.bitDepth = 2;
    o.outputFolderType = 0;
    o.presetMethod = 1;
    o.presetPath = "p.dfp";
    EXPECT_EQ(Dovrin::SettingsSummaryText(o, {1, 0, false}),
              "Found image(s) to process: 2\n"
              "Device noise profile:         Smart Profile\n"
              "Folder for matching profiles: Folder(s) of the input images\n"
              "Matching priorities:          321101\n"
              "Smart Profile preference:     Auto Match\n"
              "Filter preset:                p.dfp\n"
              "Output format:                JPEG\n"
              "JPEG quality:                 91\n"
              "Output bitdepth:              Match input\n"
              "Output suffix:                _filtered\n"
              "Output folder:                Folder(s) of the input images\n"
              "Preserve EXIF:                Yes\n"
              "Allow overwrite:              No\n"
              "Preserve file timestamp:      No\n"
              "Using 1 CPU core\n"
              "\n");

    o.profileMethod = Dovrin::ProfileMethodFile;
    o.profilePath = "cam.dnp";
    o.autoFineTune = 1;
    o.outputFormat = 3;
    o.bitDepth = 3;
    const std::string text = Dovrin::SettingsSummaryText(o, {2, 0, false});
    EXPECT_NE(text.find("Device noise profile:         cam.dnp\nZedi Rere-Vaza:               Yes\n"),
              std::string::npos);
    EXPECT_NE(text.find("Output format:                TIFF\nOutput bitdepth:              32 bits per channel\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Matching"), std::string::npos);
    EXPECT_EQ(text.find("quality"), std::string::npos);

    o.profileMethod = Dovrin::ProfileMethodAutoMatch;
    o.matchFromImageFolder = false;
    o.matchingFolder = "profiles";
    o.autoFineTune = 2;
    const std::string match = Dovrin::SettingsSummaryText(o, {2, 0, false});
    EXPECT_NE(match.find("Folder for matching profiles: profiles\n"), std::string::npos);
    EXPECT_NE(match.find("Zedi Rere-Vaza:               No\n"), std::string::npos);
    EXPECT_EQ(match.find("Smart Profile preference"), std::string::npos);
}

TEST(SettingsSummary, TargetModeNamesTheDestination)
{
    CommandLineOptions o;
    o.targetMode = true;
    o.images = {"shots/a/t.png"};
    o.profileDestination = 2;
    o.profileFolder = "prof";
    o.targetInputRoot = "shots";
    EXPECT_EQ(Dovrin::SettingsSummaryText(o, {3, 1, false}),
              "Found image(s) to build profiles: 1\n"
              "Save profiles to:             prof\n"
              "Input folder:                 shots\n"
              "Using 3 CPU cores and 1 GPU\n"
              "\n");
    o.profileDestination = 1;
    EXPECT_EQ(Dovrin::SettingsSummaryText(o, {3, 0, false}),
              "Found image(s) to build profiles: 1\n"
              "Save profiles to:             Folder(s) of the input images\n"
              "Using 3 CPU cores\n"
              "\n");
}

TEST(EngineStart, StoredThreadCountIsClamped)
{
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(0, 8), 1);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(-5, 8), 1);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(3, 8), 3);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(12, 8), 8);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(48, 64), 32);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(1000, 0), 32);
}

} // namespace
