// DovrinCL and the GPU preferences: without a usable device (no processor
// device switch), or with one that "GPUDevices" does not name, the run is
// the CPU run it always was; naming the PoCL device adds "and 1 GPU" to
// the processor line and filters with it; "UseOnlyGPU" leaves the GPU
// alone on the line; a name no device has leaves no GPU in use.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gpu/GPUManager.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUSettings.h"
#include "gpu/GPUStartup.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::TempFolder;

const std::string PrefsFile = "config/org.dovrin/Dovrin SL.conf";

// The GPUDevices text that names the first PoCL device, as the desktop
// program stores it; empty when there is none.
std::string PoCLDeviceText() {
  SetOpenCLCPUDevicesAllowed(true);
  ActiveGPUSettings = GPUSettings();
  InitGPU();
  std::string text;
  if (TheGPUManager.load() != nullptr && ActiveGPUSettings.openclDeviceCount > 0) {
    GPUSettings settings = ActiveGPUSettings;
    for (int i = 0; i < GPUSettings::MaxDevices; ++i) settings.useDevice[i] = 0;
    settings.useDevice[ActiveGPUSettings.cudaDeviceCount] = 1;
    settings.devicesInUse = 1;
    text = GPUManager::DeviceSettingsToText(settings);
  }
  DoneGPU();
  SetOpenCLCPUDevicesAllowed(false);
  return text;
}

// A quoted INI value: backslashes and quotes escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct CliRun {
  clitest::RunResult result;
  std::string output;  // the filtered file's bytes
};

// Filters one noisy picture with two threads and the given GPU lines in the
// preferences, with or without the processor device switch.
CliRun FilterWith(bool deviceSwitch, const std::string& gpuLines) {
  TempFolder folder;
  clitest::WriteFile(folder / PrefsFile, "[General]\nNumThreads=2\n" + gpuLines);
  clitest::WritePng(folder / "img.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 5));
  std::vector<std::pair<std::string, std::string>> environment = {
      {"XDG_CONFIG_HOME", folder / "config"},
      {"HOME", folder.Path()},
      {"DOVRIN_OPENCL_CPU_DEVICES", deviceSwitch ? "1" : ""},
      // PoCL's compiled kernels are kept between runs.
      {"POCL_CACHE_DIR", std::string(DOVRIN_BINARY_DIR) + "/pocl-cache"}};
  if (deviceSwitch) {
    // What PoCL and the OpenCL loader keep until exit is not the program's
    // leak, and the leak checker of a child that ran PoCL now and then
    // fails to read its suppressions at exit: the device runs are checked
    // for leaks by the GPU filter tests, in process.
    environment.push_back({"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"});
  }
  CliRun run;
  run.result = clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=png", "-o=out", "img.png"}, folder.Path(), environment);
  if (clitest::FileExists(folder / "out/img_filtered.png")) run.output = clitest::ReadFile(folder / "out/img_filtered.png");
  return run;
}

bool Says(const CliRun& run, const std::string& line) { return run.result.out.find(line) != std::string::npos; }

TEST(CliGPUSettings, DevicesNamedInThePreferencesAreUsed) {
  const std::string device = PoCLDeviceText();
  if (device.empty()) GTEST_SKIP() << "no OpenCL processor device (PoCL)";
  const std::string named = "GPUDevices=" + Quoted(device) + "\n";

  // No usable device: the CPU run, whatever the preferences name.
  const CliRun plain = FilterWith(false, named + "UseOnlyGPU=true\n");
  ASSERT_EQ(plain.result.exitCode, 0) << plain.result.out << plain.result.err;
  EXPECT_TRUE(Says(plain, "\nUsing 2 CPU cores\n")) << plain.result.out;
  EXPECT_FALSE(plain.output.empty());

  // The device is there but not named: the same run, the same file.
  const CliRun unnamed = FilterWith(true, "");
  ASSERT_EQ(unnamed.result.exitCode, 0) << unnamed.result.out << unnamed.result.err;
  EXPECT_TRUE(Says(unnamed, "\nUsing 2 CPU cores\n")) << unnamed.result.out;
  EXPECT_EQ(unnamed.output, plain.output);

  const CliRun withGPU = FilterWith(true, named);
  ASSERT_EQ(withGPU.result.exitCode, 0) << withGPU.result.out << withGPU.result.err;
  EXPECT_TRUE(Says(withGPU, "\nUsing 2 CPU cores and 1 GPU\n")) << withGPU.result.out;
  EXPECT_TRUE(Says(withGPU, "*** OK ***")) << withGPU.result.out;
  EXPECT_FALSE(withGPU.output.empty());
  EXPECT_EQ(withGPU.result.err.find("Continuing processing using CPU only..."), std::string::npos)
      << withGPU.result.err;

  const CliRun onlyGPU = FilterWith(true, named + "UseOnlyGPU=true\n");
  ASSERT_EQ(onlyGPU.result.exitCode, 0) << onlyGPU.result.out << onlyGPU.result.err;
  EXPECT_TRUE(Says(onlyGPU, "\nUsing 1 GPU\n")) << onlyGPU.result.out;
  EXPECT_FALSE(onlyGPU.output.empty());

  const CliRun unknown = FilterWith(true, "GPUDevices=" + Quoted("No such device=1,90") + "\n");
  ASSERT_EQ(unknown.result.exitCode, 0) << unknown.result.out << unknown.result.err;
  EXPECT_TRUE(Says(unknown, "\nUsing 2 CPU cores\n")) << unknown.result.out;
  EXPECT_EQ(unknown.output, plain.output);
}

}  // namespace
