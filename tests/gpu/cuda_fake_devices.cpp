// Device discovery and checks of the CUDA back-end over the fake driver,
// and the GPU manager listing the CUDA devices before the OpenCL ones.
#include "tests/gpu/fakecuda/CudaFixture.h"

#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/cuda/InitCUDA.h"
#include "gpu/support/FakeGPUBackend.h"

#include <cstring>
#include <iterator>
#include <string>
#include <thread>

namespace {

using FakeDevices = CudaFixture;

// Gives the fake driver invented devices and checks what the back-end, and then the GPU manager,
// make of them. Devices are added before init, and later queries address them by number.
// testDevice writes its verdict to a log, and the manager lists the devices that passed in
// ActiveGPUSettings, CUDA before OpenCL. Those settings, GPUBackends and GPUCheckLog are global,
// so a back-end that is placed there must be taken out before it dies.
TEST_F(FakeDevices, InitRecordsNamesAndCapabilities)
{
    const std::string longName(300, 'N');
    FakeCudaAddDevice(longName.c_str(), 1, 0, 1 << 20, 1 << 19);
    FakeCudaAddDevice("Three Five", 3, 5, 1 << 20, 1 << 19);
    FakeCudaAddDevice("Eight Six", 8, 6, 1 << 20, 1 << 19);
    GPUCUDAApi cuda;
    cuda.init();
    ASSERT_EQ(cuda.getDeviceCount(), 3);
    char name[GPUDeviceNameSize];
    // With the buffer full of x, the terminating zero must come from getDeviceName and can't be
    // there by luck.
    std::memset(name, 'x', sizeof name);
    cuda.getDeviceName(0, name, 0);
    EXPECT_EQ(std::string(name), longName.substr(0, 127));
    cuda.getDeviceName(2, name, 0);
    EXPECT_STREQ(name, "Eight Six");
    // Major times 100 plus minor times 10: 1.0 gives 100 and 8.6 gives 860.
    EXPECT_EQ(cuda.getDeviceVersion(0), 100);
    EXPECT_EQ(cuda.getDeviceVersion(1), 350);
    EXPECT_EQ(cuda.getDeviceVersion(2), 860);

    // The refused second init leaves the back-end started: the calls below fail because of device
    // number 3, not for lack of a start.
    ExpectError(CatchGPUError([&] { cuda.init(); }), 127, gekAlreadyInitialized);
    ExpectError(CatchGPUError([&] { cuda.getDeviceName(3, name, 0); }), 3, gekInvalidDeviceRequested);
    ExpectError(CatchGPUError([&] { cuda.getDeviceVersion(3); }), 3, gekInvalidDeviceRequested);
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    ExpectError(CatchGPUError([&] { cuda.getDeviceMemory(3, total, free); }), 3, gekInvalidDeviceRequested);
    EXPECT_NE(Reports().find("Internal GPU error at ? (127): gekAlreadyInitialized (4) in init(.)"),
              std::string::npos)
        << Reports();
}

TEST_F(FakeDevices, InitFailures)
{
    {
        GPUCUDAApi cuda;
        // No device has been added yet, so the start finds nothing.
        ExpectError(CatchGPUError([&] { cuda.init(); }), 127, gekNoDeviceFound);
        ExpectError(CatchGPUError([&] { cuda.getDeviceCount(); }), 127, gekNotInitialized);
    }
    FakeCudaAddDevice("A", 7, 5, 1 << 20, 1 << 19);
    FakeCudaAddDevice("B", 7, 5, 1 << 20, 1 << 19);
    // The first capability query passes and the second fails, so the error must name device 1.
    FakeCudaInjectResult("cuDeviceComputeCapability", 101, 1, 1);
    GPUCUDAApi cuda;
    ExpectError(CatchGPUError([&] { cuda.init(); }), 1, gekNativeError, 101);
    EXPECT_NE(Reports().find("in init(.) [5]"), std::string::npos) << Reports();
    // A failed start leaves the back-end not initialised; a later one works.
    ExpectError(CatchGPUError([&] { cuda.getDeviceCount(); }), 127, gekNotInitialized);
    cuda.init();
    // Device 0 had been read before the failure; a leftover entry would make this 3.
    EXPECT_EQ(cuda.getDeviceCount(), 2);
}

TEST_F(FakeDevices, MoreThanSixteenDevicesKeepTheFirstSixteen)
{
    GPUCUDAApi& cuda = Start(20);
    ASSERT_EQ(cuda.getDeviceCount(), GPUCUDAApi::MaxDevices);
    char name[GPUDeviceNameSize];
    cuda.getDeviceName(15, name, 0);
    EXPECT_STREQ(name, "Fake GPU 15");
    // The driver does have a device 16, but the back-end kept numbers 0 to 15, so 16 is treated as
    // unknown.
    ExpectError(CatchGPUError([&] { cuda.getDeviceName(16, name, 0); }), 16, gekInvalidDeviceRequested);
    ExpectError(CatchGPUError([&] { cuda.createContext(16, "", 0); }), 16, gekInvalidDeviceRequested);
}

// A compute capability and the verdict testDevice should give on it. The verdict depends on the
// build as well: a capable device still fails if no CUDA programs were built.
struct CapabilityCase {
    int major;
    int minor;
    bool passes;
    const char* line;  // what the check adds after the device's name
};

TEST_F(FakeDevices, DeviceCheckNeedsComputeCapabilitySevenFive)
{
    const bool built = CUDAProgramsBuilt();
    EXPECT_EQ(built, DOVRIN_HAVE_NVCC != 0);
    // The rows below 7.5 expect the capability message even in a build without programs, so
    // capability is checked before a binary is looked for.
    const CapabilityCase cases[] = {
        {7, 5, built, built ? "" : "No binary found for this device\n"},
        {8, 6, built, built ? "" : "No binary found for this device\n"},
        {7, 0, false, "Unsupported compute capability: 7.0\n"},
        {3, 5, false, "Unsupported compute capability: 3.5\n"},
        {1, 0, false, "Unsupported compute capability: 1.0\n"},
    };
    // The name is a temporary string that ends with the statement, so the fake driver has to keep
    // its own copy for the later init.
    for (const CapabilityCase& c : cases)
        FakeCudaAddDevice(("Cap " + std::to_string(c.major) + std::to_string(c.minor)).c_str(), c.major, c.minor,
                          1 << 20, 1 << 19);
    GPUCUDAApi cuda;
    cuda.init();
    for (std::uint8_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        GPULogText log;
        EXPECT_EQ(cuda.testDevice(i, log), cases[i].passes);
        // The log counts devices from 1 while the calls count from 0, so device 0 appears as #1.
        const std::string expected = "Checking CUDA GPU #" + std::to_string(i + 1) + ":\nGPU device name is: Cap " +
                                     std::to_string(cases[i].major) + std::to_string(cases[i].minor) + "\n" +
                                     cases[i].line;
        EXPECT_EQ(log.Text(), expected);
    }
    // A driver failure in the check is reported, not thrown.
    GPUBackends[0].store(&cuda);
    FakeCudaInjectResult("cuDeviceComputeCapability", 2, 0, 1);
    GPULogText log;
    EXPECT_FALSE(cuda.testDevice(0, log));
    EXPECT_NE(Reports().find("GPU error at Cap 75 (0): Out of memory (2) in testDevice(.) [1]"), std::string::npos)
        << Reports();
    // The back-end is a local object, so the global pointer must be cleared before it goes out of
    // scope and leaves the pointer dangling.
    GPUBackends[0].store(nullptr);
}

// The manager takes callbacks for slot data; this one supplies null, as the test needs nothing but
// the devices.
void* NoSlotData(int)
{
    return nullptr;
}
void NoRelease(void*) {}

TEST_F(FakeDevices, ManagerListsCudaDevicesBeforeOpenCLOnes)
{
    FakeCudaAddDevice("Fast", 8, 9, 8ull << 30, 6ull << 30);
    FakeCudaAddDevice("Old", 7, 0, 2ull << 30, 1ull << 30);
    FakeCudaAddDevice("Other", 7, 5, 4ull << 30, 3ull << 30);
    auto openclRecord = std::make_shared<FakeGPURecord>();
    const GPUBackendFactory factories[GPUBackendCount] = {
        DefaultGPUBackendFactory(0),
        FakeFactory([openclRecord] { return new FakeGPUBackend(1, {"CPU device"}, openclRecord); }),
    };
    auto manager = std::make_unique<GPUManager>(&NoSlotData, &NoRelease, factories);
    const std::string log = GPUCheckLog.Text();
    // Without built programs no CUDA device passes its check, so the expectations below, which
    // need two, can't hold.
    if (!CUDAProgramsBuilt()) {
        EXPECT_EQ(ActiveGPUSettings.cudaDeviceCount, 0);
        EXPECT_NE(log.find("No binary found for this device\n"), std::string::npos) << log;
        return;
    }
    ASSERT_EQ(ActiveGPUSettings.cudaDeviceCount, 2);
    ASSERT_EQ(ActiveGPUSettings.openclDeviceCount, 1);
    ASSERT_EQ(ActiveGPUSettings.deviceCount, 3);
    // These are each back-end's own numbers, not positions in the list. Old is number 1 and
    // failed, so the CUDA entries are 0 and 2, and the OpenCL device starts again at 0.
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[0], 0);
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[1], 2);
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[2], 0);
    EXPECT_EQ(GPUManager::DeviceDisplayName(0), "Fast");
    EXPECT_EQ(GPUManager::DeviceDisplayName(1), "Other");
    EXPECT_EQ(GPUManager::DeviceDisplayName(2), "CPU device");
    const std::size_t looking = log.find("Looking for NVIDIA CUDA-capable devices...\nNVIDIA CUDA initialized successfully.\n");
    const std::size_t old = log.find("GPU device name is: Old\nUnsupported compute capability: 7.0\n"
                                     "Check failed - will not use the device\n");
    const std::size_t cpu = log.find("GPU device name is: CPU device\n");
    EXPECT_NE(looking, std::string::npos) << log;
    EXPECT_NE(old, std::string::npos) << log;
    // The positions in the log show the order of work: CUDA starts, its devices are checked, and
    // the OpenCL device follows.
    EXPECT_LT(looking, old);
    EXPECT_LT(old, cpu);

    // A slot of the first device gets a CUDA context, parked on release and
    // destroyed with the manager.
    GPUSettings settings = ActiveGPUSettings;
    // The changes go into a copy and take effect through ApplySettings. One device is switched on,
    // the first in the list, which is Fast.
    settings.enabled = 1;
    settings.useDevice[0] = 1;
    settings.devicesInUse = 1;
    EXPECT_TRUE(manager->ApplySettings(settings, 1));
    std::thread worker([&] {
        GrowingMemoryStack* stack = nullptr;
        int backend = -1;
        // A failed ASSERT leaves just this lambda, so the thread still ends normally and can be
        // joined.
        ASSERT_TRUE(manager->AcquireDevice(&stack, &backend, 0, 1));
        // Back-end 0 is CUDA, the same index as in the factories array.
        EXPECT_EQ(backend, 0);
        EXPECT_EQ(FakeCudaContextDevice(FakeCudaCurrentContext()), 0);
        manager->ReleaseDevice(1);
        EXPECT_EQ(FakeCudaCurrentContext(), nullptr);
    });
    worker.join();
    EXPECT_EQ(FakeCudaLiveContexts(), 1);
    manager.reset();
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    // The manager must also clear the global pointer, or later users would reach a destroyed
    // back-end.
    EXPECT_EQ(GPUBackends[0].load(), nullptr);
}

TEST_F(FakeDevices, ManagerWithoutDriverWorksWithoutCuda)
{
    // The path must be set before the manager is built, because its constructor already starts the
    // back-ends.
    SetCUDADriverPathForTesting("/nonexistent/dovrin/libcuda.so.1");
    const GPUBackendFactory factories[GPUBackendCount] = {DefaultGPUBackendFactory(0), GPUBackendFactory{}};
    // Construction must succeed with a missing driver and an empty second factory; the trouble
    // shows up as zero devices and a line in the log.
    GPUManager manager(&NoSlotData, &NoRelease, factories);
    EXPECT_EQ(ActiveGPUSettings.cudaDeviceCount, 0);
    EXPECT_EQ(GPUBackends[0].load(), nullptr);
    EXPECT_NE(GPUCheckLog.Text().find("Failed to load CUDA driver (\"libcuda.so.1\")\n"), std::string::npos);
}

}  // namespace
