// When OpenCL may not be used: no processor devices without the switch, no
// library, and the rules for version texts, device tables and error texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/InitOpenCL.h"
#include "gpu/opencl/OpenCLErrorText.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "gpu/opencl/OpenCLVersion.h"
#include "gpu/opencl/SupportedOCLDevices.h"

namespace {

// Processor devices can be allowed in two ways, by function call or by environment variable, and
// either is enough. SetUp therefore clears both, so that a test starts from "not allowed" whatever
// ran before it. TearDown puts the default library name back even when a test stops early.
class SwitchOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DOVRIN_OPENCL_CPU_DEVICES");
        SetOpenCLCPUDevicesAllowed(false);
    }
    void TearDown() override { SetOpenCLLibraryName(nullptr); }
};

}  // namespace

TEST_F(SwitchOff, TheProcessorDeviceIsNotAnOpenCLDevice)
{
    EXPECT_FALSE(OpenCLCPUDevicesAllowed());
    GPULogText log;
    EXPECT_FALSE(InitOpenCL(&log));
    EXPECT_EQ(log.Text(), "Looking for OpenCL-capable devices...\nFailed to find OpenCL devices.\n"
                          "If you use an OpenCL device, please make sure that its OpenCL driver is installed.");

    // The settings are global to the process, so they are set to defaults first; otherwise the
    // device count checked below could come from an earlier test.
    ActiveGPUSettings = GPUSettings();
    {
        // Even without a device the manager must be constructible. It lives in this inner block,
        // and the global pointer is set by hand, so it has to be cleared before the closing brace
        // destroys the manager.
        GPUManager manager(nullptr, nullptr);
        TheGPUManager = &manager;
        EXPECT_EQ(manager.SlotCount(), 0u);
        EXPECT_EQ(ActiveGPUSettings.deviceCount, 0);
        EXPECT_EQ(GPUBackends[1].load(), nullptr);
        // Deliberately wrong start values: a refused AcquireDevice must still write null and 0,
        // and these would show an output left untouched.
        GrowingMemoryStack* stack = reinterpret_cast<GrowingMemoryStack*>(1);
        int backend = 5;
        EXPECT_FALSE(manager.AcquireDevice(&stack, &backend, 0, 1));
        EXPECT_EQ(stack, nullptr);
        EXPECT_EQ(backend, 0);
        EXPECT_EQ(manager.DeviceMemoryBudget(), 0u);
        EXPECT_EQ(manager.CurrentDeviceIndex(), -1);
        EXPECT_EQ(CurrentThreadGPUApi(), nullptr);
        TheGPUManager = nullptr;
    }
    // A substring search, because this log is shared by the process and may hold further text.
    EXPECT_NE(GPUCheckLog.Text().find("Failed to find OpenCL devices.\n"), std::string::npos);

    // The back-end itself finds no platform with an accepted device.
    GPUOCLApi api;
    // If init() returned without throwing, code would stay 0 and the comparison below would fail,
    // so the try block needs no failure of its own.
    std::uint32_t code = 0;
    GPULogText lines;
    // Error lines go to a local log while init() runs. The previous destination must be restored
    // before that log goes out of scope, or later errors would be written to a dead object.
    GPULogText* previous = SetGPUErrorDestination(&lines);
    try {
        api.init();
    } catch (const GPUError& e) {
        code = e.code;
    }
    SetGPUErrorDestination(previous);
    // The error is tied to no particular device, so it carries 127 in the device position, which
    // the log line prints as "? (127)".
    EXPECT_EQ(code, GPUError::MakeCode(127, 1, gekNoDeviceFound));
    EXPECT_EQ(lines.Text(), "Internal GPU error at ? (127): gekNoDeviceFound (5) in init(.) [5]\n");
}

TEST_F(SwitchOff, TheSwitchIsAFunctionOrTheEnvironment)
{
    // The environment variable is unset here, so the function alone turns the switch on. Turning
    // it off removes just the processor bit from the device types; the GPU and accelerator bits
    // stay set.
    SetOpenCLCPUDevicesAllowed(true);
    EXPECT_TRUE(OpenCLCPUDevicesAllowed());
    EXPECT_NE(OpenCLDeviceTypes() & CL_DEVICE_TYPE_CPU, 0u);
    SetOpenCLCPUDevicesAllowed(false);
    EXPECT_EQ(OpenCLDeviceTypes() & CL_DEVICE_TYPE_CPU, 0u);
    EXPECT_NE(OpenCLDeviceTypes() & CL_DEVICE_TYPE_GPU, 0u);
    EXPECT_NE(OpenCLDeviceTypes() & CL_DEVICE_TYPE_ACCELERATOR, 0u);
    // The function's switch is still off, so the variable alone allows the devices here. The value
    // "1" counts and "yes" does not: being set is not enough.
    setenv("DOVRIN_OPENCL_CPU_DEVICES", "1", 1);
    EXPECT_TRUE(OpenCLCPUDevicesAllowed());
    setenv("DOVRIN_OPENCL_CPU_DEVICES", "yes", 1);
    EXPECT_FALSE(OpenCLCPUDevicesAllowed());
    unsetenv("DOVRIN_OPENCL_CPU_DEVICES");
}

TEST_F(SwitchOff, WithoutTheLibraryOpenCLIsReportedMissing)
{
    SetOpenCLLibraryName("libDovrinNoSuchOpenCL.so.1");
    // Processor devices are allowed here so that the refusal can only come from the library. The
    // log shows the difference: "Failed to initialize OpenCL framework" instead of "Failed to find
    // OpenCL devices".
    SetOpenCLCPUDevicesAllowed(true);
    EXPECT_EQ(LoadOpenCL(), nullptr);
    GPULogText log;
    EXPECT_FALSE(InitOpenCL(&log));
    EXPECT_EQ(log.Text(), "Looking for OpenCL-capable devices...\nFailed to initialize OpenCL framework.\n"
                          "If you use an OpenCL device, please make sure that its OpenCL driver is installed.");
    {
        GPUManager manager(nullptr, nullptr);
        EXPECT_EQ(manager.SlotCount(), 0u);
    }
    // The real library loads again once the name is back.
    SetOpenCLLibraryName(nullptr);
    EXPECT_NE(LoadOpenCL(), nullptr);
    // TearDown restores the library name but not this switch, which would otherwise stay on for
    // tests outside the fixture.
    SetOpenCLCPUDevicesAllowed(false);
}

TEST(OpenCLVersionText, TheRuleAcceptsAndReadsVersions)
{
    struct Case {
        const char* text;
        bool accepted;
        long code;
    };
    // Code() is major * 100 + minor: "1.2" gives 102, "2.10" gives 210 and "0.9" gives 9, so no
    // minimum version is enforced. A blank must follow the version, which is why "OpenCL 1.1" is
    // refused. In "1.2345678" the '.' is at index 8 and the blank at 16, 8 further on and one too
    // many. The "3.1" in the PoCL text plays no part, as it comes after that blank. Refused texts
    // have code 0.
    const Case cases[] = {
        {"OpenCL 1.2 (Apr 25 2013 18:32:06)", true, 102},
        {"OpenCL 1.0 ", true, 100},
        {"OpenCL 1.1", false, 0},
        {"OpenCL 0.9 beta", true, 9},
        {"OpenCL 3.0 PoCL 3.1+debian  Linux", true, 300},
        {"OpenCL 2.10 x", true, 210},
        {"OpenCL 1.2345678 x", false, 0},           // blank more than 7 after the '.'
        {"OpenCL 1 2", false, 0},                   // no '.' before the blank
        {"OpenCL ", false, 0},
        {"OpenCL", false, 0},
        {"opencl 1.2 x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const OpenCLVersion v = ParseOpenCLVersion(c.text);
        EXPECT_EQ(v.accepted, c.accepted) << c.text;
        EXPECT_EQ(v.Code(), c.code) << c.text;
    }
    // The last '.' of the word must be at index 14 or before.
    EXPECT_TRUE(ParseOpenCLVersion("OpenCL 1234567.8 x").accepted);
    EXPECT_FALSE(ParseOpenCLVersion("OpenCL 12345678.9 x").accepted);
    EXPECT_EQ(ParseOpenCLVersion("OpenCL 0.9 beta").major, 0);
    EXPECT_FALSE(ParseOpenCLVersion(nullptr).accepted);
}

TEST(OpenCLDeviceTable, KnownNamesAndTheOpenRule)
{
    // The lookup by name alone: 0 means the name is not in the table, as for the HD 4850.
    EXPECT_EQ(SupportedOCLDeviceGeneration("AMD Radeon HD 5770"), 1);
    EXPECT_EQ(SupportedOCLDeviceGeneration("AMD Radeon HD 6970M"), 2);
    EXPECT_EQ(SupportedOCLDeviceGeneration("AMD FirePro D700"), 3);
    EXPECT_EQ(SupportedOCLDeviceGeneration("AMD Radeon R9 Hawaii XT"), 5);
    EXPECT_EQ(SupportedOCLDeviceGeneration("ATI Radeon HD 4850"), 0);
    EXPECT_EQ(SupportedOCLDeviceGeneration("amd radeon hd 5770"), 0);  // case-sensitive

    // A name outside the table is judged by its traits. This device meets the conditions with a
    // work-group size of exactly 256, and byte-addressable store decides between generation 3 and
    // 2.
    OCLDeviceTraits t;
    t.name = "Some Accelerator";
    t.versionCode = 120;
    t.compilerAvailable = true;
    t.maxWorkGroupSize = 256;
    t.byteAddressableStore = true;
    EXPECT_EQ(OCLDeviceGeneration(t), 3);
    t.byteAddressableStore = false;
    EXPECT_EQ(OCLDeviceGeneration(t), 2);
    // The copies start from t, which has just scored 2, and change one trait each. A result of 0
    // can therefore be put down to that one trait; 255 is one below the accepted size.
    OCLDeviceTraits small = t;
    small.maxWorkGroupSize = 255;
    EXPECT_EQ(OCLDeviceGeneration(small), 0);
    OCLDeviceTraits noCompiler = t;
    noCompiler.compilerAvailable = false;
    EXPECT_EQ(OCLDeviceGeneration(noCompiler), 0);
    OCLDeviceTraits oldVersion = t;
    oldVersion.versionCode = 0;
    EXPECT_EQ(OCLDeviceGeneration(oldVersion), 0);
    // A known name keeps its table generation whatever else.
    OCLDeviceTraits known = noCompiler;
    known.name = "AMD Radeon HD 6970M";
    EXPECT_EQ(OCLDeviceGeneration(known), 2);
}

TEST(OpenCLErrorTexts, KnownResultsAndTheCatchAll)
{
    EXPECT_STREQ(OpenCLErrorText(-5), "CL_OUT_OF_RESOURCES");
    EXPECT_STREQ(OpenCLErrorText(-30), "CL_INVALID_VALUE");
    // Codes without an entry get a fixed text rather than null, whether they lie next to known
    // ones (-13 after -12), are positive or are far out of range.
    EXPECT_STREQ(OpenCLErrorText(-13), "Unknown OpenCL error");
    EXPECT_STREQ(OpenCLErrorText(1), "Unknown OpenCL error");
    EXPECT_STREQ(OpenCLErrorText(-1000), "Unknown OpenCL error");
    EXPECT_STREQ(OpenCLErrorText(0), "CL_SUCCESS");
    EXPECT_STREQ(OpenCLErrorText(-12), "CL_MAP_FAILURE");
    EXPECT_STREQ(OpenCLErrorText(-63), "CL_INVALID_GLOBAL_WORK_SIZE");
    EXPECT_STREQ(OpenCLErrorText(-11), "CL_BUILD_PROGRAM_FAILURE");
    // The back-end gives the same texts without init(), so an error can be put into words even
    // when start-up failed.
    GPUOCLApi api;
    EXPECT_STREQ(api.getErrorText(-5), "CL_OUT_OF_RESOURCES");
    EXPECT_STREQ(api.getErrorText(-1000), "Unknown OpenCL error");
}

// Before init() the methods refuse in different ways: the rectangle-copy queries answer false,
// getDeviceCount, createContext and acquireContext throw, and mallocGPU returns 0. Callers of
// mallocGPU must therefore test the result instead of relying on an exception.
TEST(OpenCLUninitialised, RefusalsBeforeInit)
{
    GPUOCLApi api;
    GPULogText lines;
    GPULogText* previous = SetGPUErrorDestination(&lines);
    EXPECT_FALSE(api.isHtoDRectSupported());
    EXPECT_FALSE(api.isDtoHRectSupported());
    EXPECT_EQ(lines.Text(), "");
    try {
        api.getDeviceCount();
        // Reached only when the call above did not throw; without it a missing exception would
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const GPUError& e) {
        EXPECT_EQ(e.code, GPUError::MakeCode(127, 1, gekNotInitialized));
    }
    try {
        api.createContext(3, "/tmp", 0);
        ADD_FAILURE();
    } catch (const GPUError& e) {
        // The code names the requested device 3, whereas getDeviceCount, which concerns no single
        // device, reports 127.
        EXPECT_EQ(e.code, GPUError::MakeCode(3, 1, gekNotInitialized));
    }
    EXPECT_EQ(api.mallocGPU(16), 0u);
    EXPECT_THROW(api.acquireContext(nullptr), GPUError);
    SetGPUErrorDestination(previous);
    // Although mallocGPU did not throw, it must have logged the reason. The log also holds lines
    // from the calls before it, hence the search.
    EXPECT_NE(lines.Text().find("gekNotInitialized (2) in mallocGPU(.)"), std::string::npos) << lines.Text();
}
