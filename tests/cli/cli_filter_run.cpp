// The filtering run: the settings summary with its processor line, the
// engine's thread count from the preferences, and DovrinCL filtering a
// generated noisy image end to end.

#include <gtest/gtest.h>

#include <string>

#include "CommandLineOptions.h"
#include "ConsoleOutput.h"
#include "EngineStart.h"
#include "SettingsSummary.h"
#include "core/files/FolderScan.h"
#include "core/threads/ProcessorCount.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/ProfileFixtures.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using Dovrin::CommandLineOptions;
using Dovrin::ProcessorUse;

// Checks what the command line tool prints and saves, first through direct calls and then by
// running DovrinCL itself. The early tests fill option structs by hand, compare the text of
// SettingsSummaryText and ProcessorLine, and pin how a stored thread count is clamped. The later
// ones write generated images into a temporary folder, start the program through RunCli and read
// its exit code, printed text and output files. AutoProfilePngSummary links the two halves, as its
// text must fit both a hand-filled struct and a real run. In these runs exit code 1 goes with a
// warning and 2 with an error.
TEST(ProcessorLine, CountsGpusAndPlurals)
{
    struct Case {
        ProcessorUse use;
        const char* line;
    };
    // A row holds the thread count, the GPU count and the GPU-only flag. The expected noun is
    // singular for 1 and 21 but plural for 11, for cores and GPUs alike. With the flag set the CPU
    // part drops out as long as a GPU is counted, so {8, 2, true} gives "Using 2 GPUs".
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

// Holds the settings that a real run with -ap -f=png -o=out reports. A value changed here needs
// its line changed in AutoProfilePngSummary, and AutoProfileToPngThenRefusesToOverwrite then
// expects the program to print that line too.
CommandLineOptions CompletedAutoProfilePng()
{
    CommandLineOptions o;
    o.images = {"img.png", "b.jpg"};
    o.recursive = 1;
    o.profileMethod = Dovrin::ProfileMethodAutoProfile;
    o.presetMethod = 0;
    // The numbers are codes that become readable in the summary: format 4 prints as PNG, bit depth
    // 0 as 8 bits per channel and folder type 1 as the named folder. For the yes/no settings
    // below, 1 prints Yes and 2 prints No.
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

// The summary of `found` images under CompletedAutoProfilePng's settings:
// the settings lines, then the processor line and an empty line.
std::string AutoProfilePngSummary(int found, const std::string& processorLine)
{
    return "Found image(s) to process: " + std::to_string(found) +
           "\n"
           "Device noise profile:         Auto Profile\n"
           "Filter preset:                Default settings\n"
           "Output format:                PNG\n"
           "PNG compression level:        6\n"
           "Output bitdepth:              8 bits per channel\n"
           "Output suffix:                _filtered\n"
           "Output folder:                out\n"
           "Preserve EXIF:                Yes\n"
           "Allow overwrite:              No\n"
           "Preserve file timestamp:      No\n" +
           processorLine + "\n";
}

TEST(SettingsSummary, FilteringModeWithAutoProfile)
{
    // This test creates neither img.png nor b.jpg, so the expected count of 2 has to come from the
    // list of names in the options.
    EXPECT_EQ(Dovrin::SettingsSummaryText(CompletedAutoProfilePng(), {4, 0, false}),
              AutoProfilePngSummary(2, "Using 4 CPU cores\n"));
}

TEST(SettingsSummary, MatchingSmartAndFileLinesAppearOnlyForTheirMethods)
{
    CommandLineOptions o = CompletedAutoProfilePng();
    o.profileMethod = Dovrin::ProfileMethodSmart;
    o.matchFromImageFolder = true;
    // The priorities print as one digit each in the order device, ISO, compression, resolution,
    // sharpness, exposure, which gives 3, 2, 1, 1, 0, 1 and so "321101". The zero must still be
    // printed, or the digits after it would shift.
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

    // The struct is reused, so the priorities and jpegQuality 91 are still set from the Smart
    // Profile case. The checks for absent text show that such leftovers stay out of the summary
    // once the method is a file and the format is TIFF. "Matching" with a capital M is the start
    // of the priorities line.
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

    // Auto Match prints the folder line as Smart Profile does, but not the preference line,
    // although smartKind is still 2.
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
    // Only the destination changes here. With 1 the profiles go beside the images, so "prof" is no
    // longer printed, and the input folder line disappears as well although targetInputRoot is
    // still "shots".
    o.profileDestination = 1;
    EXPECT_EQ(Dovrin::SettingsSummaryText(o, {3, 0, false}),
              "Found image(s) to build profiles: 1\n"
              "Save profiles to:             Folder(s) of the input images\n"
              "Using 3 CPU cores\n"
              "\n");
}

TEST(EngineStart, StoredThreadCountIsClamped)
{
    // The stored value is raised to at least 1 and then held to the processor count and to 32,
    // whichever is smaller: 12 on 8 processors gives 8, and 48 on 64 gives 32. A processor count
    // of 0 sets no limit of its own, so 1000 ends at 32 and not at 0.
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(0, 8), 1);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(-5, 8), 1);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(3, 8), 3);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(12, 8), 8);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(48, 64), 32);
    EXPECT_EQ(Dovrin::ThreadCountFromSetting(1000, 0), 32);
}

// DovrinCL in a temporary folder with preferences of its own (none).
clitest::RunResult RunCli(const clitest::TempFolder& folder, const std::vector<std::string>& arguments)
{
    // Both variables point into the temporary folder, so the preferences of whoever runs the tests
    // can't alter the output. The tests name images relative to folder.Path(), which is why the
    // expected text says "img.png" without a directory.
    return clitest::RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                               {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

TEST(FilterRun, AutoProfileToPngThenRefusesToOverwrite)
{
    clitest::TempFolder folder;
    const clitest::RgbImage clean = clitest::CleanPicture(384, 256);
    const clitest::RgbImage noisy = clitest::AddNoise(clean, 10.0, 7);
    clitest::WritePng(folder / "img.png", noisy);
    // The engine runs on as many threads as the machine offers.
    DetectProcessorCount();
    // The processor line differs from machine to machine, so it is worked out in the test process
    // and not written as fixed text.
    const std::string cpuLine = Dovrin::ProcessorLine(Dovrin::CurrentProcessorUse());
    const std::string summary = AutoProfilePngSummary(1, cpuLine);

    const clitest::RunResult first = RunCli(folder, {"-ap", "-f=png", "-o=out", "img.png"});
    EXPECT_EQ(first.exitCode, 0) << first.out;
    // The whole output is compared, banner and empty lines included, so any extra message or
    // changed spacing in the program fails here.
    EXPECT_EQ(first.out, Dovrin::BannerText() + summary +
                             "Processing img.png...\n"
                             "*** OK ***\n\n"
                             "\n"
                             "Filtered: 1, errors: 0, warnings: 0\n");
    const clitest::LoadedImage output = clitest::LoadImage(folder / "out/img_filtered.png");
    ASSERT_EQ(output.code, 0);
    EXPECT_EQ(output.width, 384);
    EXPECT_EQ(output.height, 256);
    EXPECT_EQ(output.bitDepth, 0);
    const double before = clitest::RmsDifference(noisy, clean);
    const double after = clitest::RmsDifference(output.rgb8, clean);
    // Both distances are measured against the clean picture. Merely copying the input would give
    // after close to before, so the limit of one half demands real filtering.
    EXPECT_LT(after, 0.5 * before) << "noise before " << before << ", after " << after;
    const std::string firstBytes = clitest::ReadFile(folder / "out/img_filtered.png");

    // The arguments are the same as before, but now out/img_filtered.png exists and overwriting is
    // off, as the summary line "Allow overwrite: No" says. The run must end as an error and not as
    // a skipped image.
    const clitest::RunResult second = RunCli(folder, {"-ap", "-f=png", "-o=out", "img.png"});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.out,
              Dovrin::BannerText() + summary +
                  "Processing img.png...\n"
                  "  ERROR: \n"
                  "    Dovrin tried to save image to file:\n"
                  "    out/img_filtered.png.\n"
                  "    Specified file already exists on the hard drive.\n"
                  "    Dovrin has NOT overwritten it (according to settings in Preferences).\n"
                  "!!! Failed !!!\n\n"
                  "\n"
                  "Filtered: 0, errors: 1, warnings: 0\n");
    // Comparing the bytes, not just the existence of the file, shows that the refused save left
    // the first result untouched.
    EXPECT_EQ(clitest::ReadFile(folder / "out/img_filtered.png"), firstBytes);
}

TEST(FilterRun, ThreadCountComesFromThePreferences)
{
    DetectProcessorCount();
    const std::int64_t all = WorkerThreadCount.load();
    struct Case {
        const char* stored;
        std::int64_t threads;
    };
    // Values below 1 become one thread, while a value that is too large or not a number ends at
    // the detected count.
    const Case cases[] = {{"1", 1}, {"0", 1}, {"-3", 1}, {"999", all}, {"many", all}};
    for (const Case& c : cases) {
        clitest::TempFolder folder;
        // The path has to agree with the XDG_CONFIG_HOME that RunCli sets, which is the config
        // folder inside the temporary one. Elsewhere the program would not find the setting and
        // would use its default thread count.
        clitest::WriteFile(folder / "config/org.dovrin/Dovrin SL.conf",
                           std::string("[General]\nNumThreads=") + c.stored + "\n");
        // The processor line is printed before the first image is handled, so a file that can't be
        // decoded is enough here and saves the time of filtering. The exit code is left unchecked
        // for that reason.
        clitest::WriteFile(folder / "a.png", "no picture");
        const clitest::RunResult run = RunCli(folder, {"-ap", "a.png"});
        // ProcessorLine ends with a line break of its own, so the second one in the pattern is the
        // empty line before the first image. The leading break makes the match start at the
        // beginning of a line.
        EXPECT_NE(run.out.find("\n" + Dovrin::ProcessorLine({c.threads, 0, false}) + "\nProcessing a.png"),
                  std::string::npos)
            << c.stored << "\n" << run.out;
    }
}

TEST(FilterRun, MatchingWithoutProfilesFailsOrFallsBackToAutoProfile)
{
    clitest::TempFolder folder;
    clitest::WriteJpeg(folder / "shots/x.jpg", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 8), 95,
                       clitest::ExifTiffBytes({"Acme", "Cam 7", 200}));
    // Auto Match in the image's own folder, which holds no profile.
    const clitest::RunResult match = RunCli(folder, {"-mp", "-pfi", "-f=png", "shots/x.jpg"});
    EXPECT_EQ(match.exitCode, 2);
    EXPECT_NE(match.out.find("Folder for matching profiles: Folder(s) of the input images\n"), std::string::npos);
    EXPECT_NE(match.out.find("    Dovrin found no noise profiles in the folder used for matching:\n     shots\n"),
              std::string::npos)
        << match.out;
    // Smart Profile keeps its Auto Profile result and warns with the
    // matching failure.
    const clitest::RunResult smart = RunCli(folder, {"-sp", "-pfi", "-f=png", "shots/x.jpg"});
    EXPECT_EQ(smart.exitCode, 1) << smart.out;
    EXPECT_NE(smart.out.find("Processing shots/x.jpg...\n  WARNING: \n"
                             "    Dovrin tried to find a matching profile for the image:\n"),
              std::string::npos)
        << smart.out;
    EXPECT_NE(smart.out.find("*** OK ***\n\n\nFiltered: 1, errors: 0, warnings: 1\n"), std::string::npos);
    EXPECT_TRUE(clitest::FileExists(folder / "shots/x_filtered.png"));
}

TEST(FilterRun, EveryImageFailingCountsOneErrorEach)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.png", "not a png at all");
    clitest::WritePng(folder / "thin.png", clitest::AddNoise(clitest::CleanPicture(100, 300), 8.0, 3));
    // The two images fail at different stages: a.png can't be loaded, while thin.png loads but
    // gets no profile. Finding the message for thin.png also shows that the run goes on after the
    // first failure, and the total must then be 2.
    const clitest::RunResult run = RunCli(folder, {"-ap", "-f=png", "a.png", "thin.png"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("Processing thin.png...\n"
                           "  ERROR: \n"
                           "    Auto profile failed.\n"
                           "!!! Failed !!!\n\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("    Dovrin tried to load image from file:\n     a.png.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nFiltered: 0, errors: 2, warnings: 0\n"), std::string::npos);
    EXPECT_FALSE(clitest::FileExists(folder / "a_filtered.png"));
    EXPECT_FALSE(clitest::FileExists(folder / "thin_filtered.png"));
}

// Profiles from files, by matching and by the smart profiler, and preset
// files, on photographs of one camera.
class ProfileSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The calibration shot and the photograph carry the same EXIF bytes, so the profile built
        // from the one can be matched to the other.
        exif = clitest::ExifTiffBytes({"Acme", "Cam 7", 800});
        // A calibration shot wide enough for the target search, and the
        // photograph to filter.
        clitest::WriteJpeg(folder / "target/shot.jpg", clitest::AddNoise(clitest::CleanPicture(720, 256), 10.0, 3),
                           95, exif);
        photo = clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 4);
        clitest::WriteJpeg(folder / "photo.jpg", photo, 98, exif);
        // The profile is built by the program itself in target mode, so these tests also depend on
        // that mode working. Here -sp=profiles names the folder for the saved profiles, unlike the
        // bare -sp of the filtering runs, which selects Smart Profile.
        const clitest::RunResult built = RunCli(folder, {"-apt", "-sp=profiles", "target"});
        ASSERT_EQ(built.exitCode, 0) << built.out;
        std::vector<std::string> found;
        FindFiles(found, folder / "profiles", "*.dnp", true);
        // Exactly one profile must exist, or found[0] would be an arbitrary choice. A failed
        // ASSERT in SetUp keeps the test body from running, so no test starts with an empty
        // profile path.
        ASSERT_EQ(found.size(), 1u);
        profile = found[0];
    }

    clitest::TempFolder folder;
    std::vector<uint8_t> exif;
    clitest::RgbImage photo;
    std::string profile;
};

TEST_F(ProfileSources, ProfileFileWithZediRereVaza)
{
    // A profile file is given as a bare argument without a switch, and the summary must repeat its
    // path as it was passed.
    const clitest::RunResult run = RunCli(folder, {profile, "-aft+", "-f=png", "photo.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Device noise profile:         " + profile + "\nZedi Rere-Vaza:               Yes\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Processing photo.jpg...\n*** OK ***\n\n"), std::string::npos) << run.out;
    EXPECT_TRUE(clitest::FileExists(folder / "photo_filtered.png"));
}

TEST_F(ProfileSources, AutoMatchAndSmartProfile)
{
    const clitest::RunResult match = RunCli(folder, {"-mp", "-pf=profiles", "-f=png", "-o=matched", "photo.jpg"});
    EXPECT_EQ(match.exitCode, 0) << match.out;
    // No priority switch is given, so 321111 is the program's default.
    EXPECT_NE(match.out.find("Folder for matching profiles: profiles\nMatching priorities:          321111\n"),
              std::string::npos)
        << match.out;
    EXPECT_TRUE(clitest::FileExists(folder / "matched/photo_filtered.png"));

    // Each run in this test has its own output folder. With a shared one, the file saved by the
    // previous run would make this one fail on the overwrite check.
    const clitest::RunResult smart = RunCli(folder, {"-sp", "-pf=profiles", "-f=png", "-o=smart", "photo.jpg"});
    // A warning is accepted here, because Smart Profile may finish with a remark on the profile.
    // The OK line and the saved file below still require the image to have been filtered.
    EXPECT_LE(smart.exitCode, 1) << smart.out;
    EXPECT_NE(smart.out.find("Smart Profile preference:     Automatic\n"), std::string::npos) << smart.out;
    EXPECT_NE(smart.out.find("*** OK ***"), std::string::npos) << smart.out;
    EXPECT_TRUE(clitest::FileExists(folder / "smart/photo_filtered.png"));

    // A folder without profiles: the matching error names it.
    const clitest::RunResult none = RunCli(folder, {"-mp", "-pf=target", "-f=png", "-o=none", "photo.jpg"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.out.find("    Dovrin found no noise profiles in the folder used for matching:\n     target\n"),
              std::string::npos)
        << none.out;
    EXPECT_FALSE(clitest::FileExists(folder / "none/photo_filtered.png"));
}

TEST_F(ProfileSources, UnusablePresetOrProfileStopsBeforeTheFirstImage)
{
    // The summary, which names the preset, is still printed, but no "Processing" line may follow.
    // A broken preset is counted as one error for the run.
    clitest::WriteFile(folder / "broken.dfp", "not a preset");
    const clitest::RunResult preset = RunCli(folder, {"-ap", "broken.dfp", "-f=png", "photo.jpg"});
    EXPECT_EQ(preset.exitCode, 2);
    EXPECT_NE(preset.out.find("Filter preset:                broken.dfp\n"), std::string::npos);
    EXPECT_EQ(preset.out.find("Processing"), std::string::npos) << preset.out;
    EXPECT_NE(preset.out.find("  ERROR: \n    Dovrin tried to load filter preset from file:\n     broken.dfp.\n"),
              std::string::npos)
        << preset.out;
    EXPECT_NE(preset.out.find("\nFiltered: 0, errors: 1, warnings: 0\n"), std::string::npos);

    clitest::WriteFile(folder / "broken.dnp", "not a profile");
    const clitest::RunResult file = RunCli(folder, {"broken.dnp", "-f=png", "photo.jpg"});
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_EQ(file.out.find("Processing"), std::string::npos) << file.out;
    EXPECT_NE(file.out.find("    Dovrin tried to load device noise profile from file:\n     broken.dnp.\n"),
              std::string::npos)
        << file.out;
    EXPECT_FALSE(clitest::FileExists(folder / "photo_filtered.png"));
}

// A profile file of an older format, with a sample of flat noisy planes
// (or damaged ones), as that version wrote it.
void WriteOldProfile(const std::string& path, bool damaged)
{
    fixtures::DnpSpec spec;
    spec.code = "301";
    spec.sampleWidth = 200;
    spec.sampleHeight = 120;
    const clitest::RgbImage flat = clitest::AddNoise(clitest::CleanPicture(400, 120), 4.0, 9);
    for (int c = 0; c < 3; ++c) {
        // Each plane holds the left 200 columns of the 400 wide picture, row by row, so column 3
        // of row 2 lands at 2 * 200 + 3 = 403. The size must agree with sampleWidth and
        // sampleHeight in the spec.
        fixtures::Bytes plane(200 * 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                plane[size_t(y) * 200 + x] = flat.At(x, y, c);
        // The buffer gets twice the plane size plus 64 bytes, here 48064, as room for the encoder.
        // It is then cut to the length that Encode returns, so no unused tail goes into the
        // profile.
        fixtures::Bytes coded(plane.size() * 2 + 64);
        coded.resize(size_t(SampleImageCodec::Encode(plane.data(), int64_t(plane.size()), coded.data(),
                                                     int64_t(coded.size()))));
        // Cutting the coded plane to one byte while the spec still announces 200 x 120 samples
        // leaves a profile whose header is intact but whose samples can't be restored.
        if (damaged)
            coded.resize(1);
        spec.samplePlanes[c] = coded;
    }
    fixtures::WriteFileBytes(path, fixtures::MakeDnp(spec));
}

TEST(OldProfileFile, RebuiltOnceForEveryImageOrRefusedBeforeTheFirst)
{
    clitest::TempFolder folder;
    WriteOldProfile(folder / "old.dnp", false);
    WriteOldProfile(folder / "damaged.dnp", true);
    clitest::WritePng(folder / "a.png", clitest::AddNoise(clitest::CleanPicture(256, 192), 10.0, 1));
    // The second image has its sides swapped, so the rebuilt profile has to serve two different
    // picture sizes in one run.
    clitest::WritePng(folder / "b.png", clitest::AddNoise(clitest::CleanPicture(192, 256), 10.0, 2));

    const clitest::RunResult run = RunCli(folder, {"old.dnp", "-f=png", "a.png", "b.png"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Zedi Rere-Vaza:               No\n"), std::string::npos);
    EXPECT_NE(run.out.find("\nFiltered: 2, errors: 0, warnings: 0\n"), std::string::npos) << run.out;
    EXPECT_TRUE(clitest::FileExists(folder / "a_filtered.png"));
    EXPECT_TRUE(clitest::FileExists(folder / "b_filtered.png"));

    // The results go to a folder of their own, because a_filtered.png from the first run already
    // lies beside the images and would hide whether this run saved anything. Two images are
    // passed, yet one error is expected, as the run stops before either is started.
    const clitest::RunResult refused = RunCli(folder, {"damaged.dnp", "-f=png", "-o=out", "a.png", "b.png"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out.find("Processing"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("    Dovrin tried to load and automatically re-build a device noise profile\n"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("\nFiltered: 0, errors: 1, warnings: 0\n"), std::string::npos);
    EXPECT_FALSE(clitest::FileExists(folder / "out/a_filtered.png"));
}

} // namespace
