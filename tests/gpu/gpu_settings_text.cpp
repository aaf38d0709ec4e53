// GPU settings records and their GPUDevices text form.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/support/FakeGPUBackend.h"

namespace {

// Puts named fake devices in the back-end table and the active device list:
// the CUDA names first, then the OpenCL names.
class DeviceList : public ::testing::Test {
protected:
    // OpenCL numbers start again at 0, so {"Alpha", "Alpha"} with {"Beta"} gives the device
    // numbers 0, 1, 0. A device is therefore told apart by its position in the list, which is also
    // the index into useDevice and memorySharePercent. The two lists together must fit the
    // record's arrays, since nothing is checked here.
    void Install(std::vector<std::string> cudaNames, std::vector<std::string> openclNames)
    {
        cuda = std::make_unique<FakeGPUBackend>(0, cudaNames, record);
        opencl = std::make_unique<FakeGPUBackend>(1, openclNames, record);
        GPUBackends[0] = cuda.get();
        GPUBackends[1] = opencl.get();
        // Starting from a default record keeps shares and flags set by an earlier Install out of
        // this one.
        ActiveGPUSettings = GPUSettings();
        ActiveGPUSettings.cudaDeviceCount = std::uint8_t(cudaNames.size());
        ActiveGPUSettings.openclDeviceCount = std::uint8_t(openclNames.size());
        ActiveGPUSettings.deviceCount = std::uint8_t(cudaNames.size() + openclNames.size());
        int k = 0;
        for (std::size_t i = 0; i < cudaNames.size(); ++i)
            ActiveGPUSettings.deviceNumbers[k++] = std::uint8_t(i);
        for (std::size_t i = 0; i < openclNames.size(); ++i)
            ActiveGPUSettings.deviceNumbers[k++] = std::uint8_t(i);
    }
    void TearDown() override
    {
        // The table holds plain pointers to objects that the fixture owns, so the entries are
        // cleared before the unique_ptrs destroy the fakes.
        GPUBackends[0] = nullptr;
        GPUBackends[1] = nullptr;
        ActiveGPUSettings = GPUSettings();
        ActiveGPUSettings.deviceCount = ActiveGPUSettings.cudaDeviceCount = ActiveGPUSettings.openclDeviceCount = 0;
    }

    // Both fakes are given the same record. It is declared before them, so the fixture lets go of
    // its reference after they are destroyed.
    std::shared_ptr<FakeGPURecord> record = std::make_shared<FakeGPURecord>();
    std::unique_ptr<FakeGPUBackend> cuda;
    std::unique_ptr<FakeGPUBackend> opencl;
    // Default shares for the parser. 90 differs from the 100 of a fresh record, so a 90 for a
    // device that the text leaves out must have come from this array.
    const int shares90[GPUSettings::MaxDevices] = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
};

}  // namespace

TEST(GPUSettingsRecord, DefaultsAndEquality)
{
    GPUSettings a;
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.deviceCount, 0);
    EXPECT_EQ(a.threadsPerDevice, 1);
    EXPECT_EQ(a.freeMemoryOnRelease, 1);
    EXPECT_EQ(a.useOnlyGPU, 0);
    EXPECT_EQ(a.memorySharePercent[15], 100);
    EXPECT_EQ(a.useDevice[15], 0);
    // This reads the global record, so it relies on DeviceList::TearDown having put back a fresh
    // one when those tests ran earlier in the same process.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ActiveGPUSettings.deviceNumbers[i], 0) << i;

    // With a count of 2, entries 0 and 1 take part in the comparison; useDevice[2] and
    // memorySharePercent[3] below lie past it.
    a.deviceCount = 2;
    GPUSettings b = a;
    // Device numbers, back-end counts and entries past the count are not compared.
    b.deviceNumbers[0] = 7;
    b.cudaDeviceCount = 2;
    b.openclDeviceCount = 5;
    b.useDevice[2] = 1;
    b.memorySharePercent[3] = 50;
    EXPECT_TRUE(a == b);
    b.memorySharePercent[1] = 50;
    EXPECT_FALSE(a == b);
    // Copying a again before each change leaves one differing field, so a failure points at the
    // field that the comparison missed.
    b = a;
    b.useDevice[0] = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.threadsPerDevice = 2;
    EXPECT_FALSE(a == b);
    b = a;
    b.freeMemoryOnRelease = 0;
    EXPECT_FALSE(a == b);
    b = a;
    b.useOnlyGPU = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.devicesInUse = 1;
    EXPECT_FALSE(a == b);
}

TEST_F(DeviceList, EqualNamesAreNumberedInListOrder)
{
    Install({"Alpha", "Alpha"}, {"Beta"});
    EXPECT_EQ(GPUManager::DeviceDisplayName(0), "Alpha #1");
    EXPECT_EQ(GPUManager::DeviceDisplayName(1), "Alpha #2");
    EXPECT_EQ(GPUManager::DeviceDisplayName(2), "Beta");

    GPUSettings s = ActiveGPUSettings;
    s.useDevice[0] = 1;
    s.useDevice[2] = 1;
    s.memorySharePercent[2] = 90;
    // Devices that are not in use are written as well, with flag 0 and their share, so the text
    // keeps a share for later.
    EXPECT_EQ(GPUManager::DeviceSettingsToText(s), "Alpha #1=1,100;Alpha #2=0,100;Beta=1,90");

    // Read back into a copy of the active record.
    GPUSettings r = ActiveGPUSettings;
    GPUManager::DeviceSettingsFromText("Alpha #1=1,100;Alpha #2=0,100;Beta=1,90", r, shares90);
    EXPECT_EQ(r.useDevice[0], 1);
    EXPECT_EQ(r.useDevice[1], 0);
    EXPECT_EQ(r.useDevice[2], 1);
    EXPECT_EQ(r.memorySharePercent[0], 100);
    EXPECT_EQ(r.memorySharePercent[1], 100);
    EXPECT_EQ(r.memorySharePercent[2], 90);
    // The count is worked out from the flags that were read: positions 0 and 2 are on.
    EXPECT_EQ(r.devicesInUse, 2);
}

TEST_F(DeviceList, NamesWithSeparatorsRoundTripAndMatchWhole)
{
    Install({"A;B", "B"}, {"x=y\\z", "A"});
    GPUSettings s = ActiveGPUSettings;
    s.useDevice[0] = 1;
    s.memorySharePercent[0] = 50;
    s.memorySharePercent[1] = 60;
    s.useDevice[2] = 1;
    s.memorySharePercent[2] = 70;
    const std::string text = GPUManager::DeviceSettingsToText(s);
    // A backslash goes before ';', '=' and '\' inside a name, so the separators that remain
    // unescaped are the real ones. The name x=y\z becomes x\=y\\z.
    EXPECT_EQ(text, "A\\;B=1,50;B=0,60;x\\=y\\\\z=1,70;A=0,100");

    GPUSettings r = ActiveGPUSettings;
    GPUManager::DeviceSettingsFromText(text, r, shares90);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.useDevice[i], s.useDevice[i]) << i;
        EXPECT_EQ(r.memorySharePercent[i], s.memorySharePercent[i]) << i;
    }
    EXPECT_EQ(r.devicesInUse, 2);

    // "B" and "A" are not found inside "A;B", whatever the order.
    GPUManager::DeviceSettingsFromText("A\\;B=1,20;x\\=y\\\\z=0,30", r, shares90);
    EXPECT_EQ(r.useDevice[0], 1);
    EXPECT_EQ(r.memorySharePercent[0], 20);
    // r still held a share of 60 for "B" from the first read. A device that the text doesn't name
    // is reset to flag 0 and the default share, not left as it was.
    EXPECT_EQ(r.useDevice[1], 0);
    EXPECT_EQ(r.memorySharePercent[1], 90);
    EXPECT_EQ(r.useDevice[3], 0);
    EXPECT_EQ(r.memorySharePercent[3], 90);
    GPUManager::DeviceSettingsFromText("B=1,70;A=1,40;A\\;B=0,20", r, shares90);
    EXPECT_EQ(r.useDevice[0], 0);
    EXPECT_EQ(r.memorySharePercent[0], 20);
    EXPECT_EQ(r.useDevice[1], 1);
    EXPECT_EQ(r.memorySharePercent[1], 70);
    EXPECT_EQ(r.useDevice[3], 1);
    EXPECT_EQ(r.memorySharePercent[3], 40);
    EXPECT_EQ(r.devicesInUse, 2);
}

TEST_F(DeviceList, SharesOutsideFiveToHundredGiveTheDefault)
{
    Install({"C0", "C1"}, {"O0", "O1", "O2", "O3", "O4", "O5"});
    // The default is taken by list position: 100 for the two CUDA devices and 90 for the OpenCL
    // ones, so a default taken from the wrong position shows.
    const int shares[GPUSettings::MaxDevices] = {100, 100, 90, 90, 90, 90, 90, 90};
    GPUSettings r = ActiveGPUSettings;
    GPUManager::DeviceSettingsFromText("C0=1,4;C1=1,101;O0=1,5;O1=1,100;O2=1;O3=1,;O4=0,abc;O5=7,50;Gone=1,50", r,
                                       shares);
    // Shares 4 and 101 fall outside the range and become 100, while the limits 5 and 100 are kept.
    // A missing, empty or non-numeric share gives 90. O5 has a good share of 50 but the flag 7,
    // which counts as not in use.
    const std::int64_t expectedShare[8] = {100, 100, 5, 100, 90, 90, 90, 50};
    const int expectedUse[8] = {1, 1, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.memorySharePercent[i], expectedShare[i]) << i;
        EXPECT_EQ(r.useDevice[i], expectedUse[i]) << i;
    }
    EXPECT_EQ(r.devicesInUse, 6);
}

TEST_F(DeviceList, AnEmptyTextUsesNoDeviceAndOtherFieldsStay)
{
    Install({}, {"Beta", "Gamma"});
    GPUSettings r = ActiveGPUSettings;
    // The flags and the count start out set, so that the zeros expected below prove they were
    // cleared.
    r.useDevice[0] = r.useDevice[1] = 1;
    r.devicesInUse = 2;
    r.threadsPerDevice = 2;
    r.useOnlyGPU = 1;
    GPUManager::DeviceSettingsFromText("", r, shares90);
    EXPECT_EQ(r.useDevice[0], 0);
    EXPECT_EQ(r.useDevice[1], 0);
    EXPECT_EQ(r.memorySharePercent[0], 90);
    EXPECT_EQ(r.devicesInUse, 0);
    EXPECT_EQ(r.threadsPerDevice, 2);
    EXPECT_EQ(r.useOnlyGPU, 1);
    // A text of more devices than are present: the missing ones are ignored.
    GPUManager::DeviceSettingsFromText("Alpha=1,50;Gamma=1,60;Delta=1,70", r, shares90);
    // Beta is present but not named in the text, so it is off; Gamma is matched by name although
    // its neighbours in the text are absent.
    EXPECT_EQ(r.useDevice[0], 0);
    EXPECT_EQ(r.useDevice[1], 1);
    EXPECT_EQ(r.memorySharePercent[1], 60);
    EXPECT_EQ(r.devicesInUse, 1);
    EXPECT_EQ(GPUManager::DeviceSettingsToText(r), "Beta=0,90;Gamma=1,60");
}
