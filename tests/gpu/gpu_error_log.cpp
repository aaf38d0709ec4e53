// The one-line reports of GPU failures, their destinations, and the table of
// device allocations.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"
#include "gpu/support/FakeGPUBackend.h"

namespace {

// Collects LogGPUError lines for one test.
class GPUErrorLines : public ::testing::Test {
protected:
    // Keeps the destination that was set before, so that TearDown can put it back and redirections
    // nest. Reports made through Line() go to that helper's own text, so this one only catches
    // reports logged directly.
    void SetUp() override { previous = SetGPUErrorDestination(&lines); }
    void TearDown() override
    {
        SetGPUErrorDestination(previous);
        // A test may have stored the address of a back-end local to its body, which is destroyed
        // before TearDown runs. Clearing both slots keeps later reports from looking up a device
        // name through a dangling pointer.
        GPUBackends[0] = nullptr;
        GPUBackends[1] = nullptr;
    }
    GPULogText lines;
    GPULogText* previous = nullptr;
};

// Logs one report into a fresh text and returns just that, so callers can compare the whole line
// exactly. The previous destination is restored before returning, which lets this run inside the
// fixture's own redirection. A null detail leaves out the bracketed part.
std::string Line(std::uint32_t code, const char* method, const char* detail = nullptr)
{
    GPULogText text;
    GPULogText* previous = SetGPUErrorDestination(&text);
    LogGPUError(code, method, detail);
    SetGPUErrorDestination(previous);
    return text.Text();
}

}  // namespace

TEST(GPUErrorCode, FieldsSitWhereTheLayoutPutsThem)
{
    const GPUError e(3, 1, gekNativeError, -30);
    // Worked through: -30 is 0xFFE2 in the upper 16 bits, the kind 1 gives 0x0100, back-end 1 sets
    // bit 7 (0x80), and device 3 fills the low seven bits, so the lower half is 0x0183.
    EXPECT_EQ(e.code, 0xFFE20183u);
    EXPECT_EQ(e.Device(), 3);
    EXPECT_EQ(e.Backend(), 1);
    EXPECT_EQ(e.Kind(), gekNativeError);
    EXPECT_EQ(e.ApiError(), -30);
    // Only native errors carry the API result; "no device" is 127.
    EXPECT_EQ(GPUError(GPUNoDevice, 0, gekNotSupported, 99).code, 0x0F7Fu);
    // The same fields as the code before except for the back-end bit: 0x0F00 for kind 15, 0x80 for
    // back-end 1 and 0x7F for no device.
    EXPECT_EQ(GPUError(GPUNoDevice, 1, gekNotSupported).code, 0x0FFFu);
    // A device number of -1 reads back as 127, the same value as "no device", because the field is
    // unsigned and seven bits wide.
    EXPECT_EQ(GPUError(-1, 0, gekNotInitialized).Device(), 127);
    EXPECT_STREQ(GPUErrorKindName(19), "gekCouldNotCreateTempFile");
    EXPECT_STREQ(GPUErrorKindName(0), "gekSuccess");
}

TEST_F(GPUErrorLines, NoDevicePrintsAQuestionMarkForEitherBackEnd)
{
    EXPECT_EQ(Line(GPUError::MakeCode(127, 1, gekNotSupported), "mallocPinned"),
              "Internal GPU error at ? (127): gekNotSupported (15) in mallocPinned(.)\n");
    // The back-end bit differs from the case above but the text must not, as without a device
    // there is no name to choose.
    EXPECT_EQ(Line(GPUError::MakeCode(127, 0, gekNotSupported), "mallocPinned"),
              "Internal GPU error at ? (127): gekNotSupported (15) in mallocPinned(.)\n");
}

TEST_F(GPUErrorLines, DevicesAreNamedByTheirBackEndOrByNumberPastTheCount)
{
    auto record = std::make_shared<FakeGPURecord>();
    // Three devices means the valid numbers are 0 to 2, so number 3 below is the first one past
    // the count.
    FakeGPUBackend opencl(1, {"Alpha", "Beta", "Gamma"}, record);
    // Without a running back-end the generic form is used too.
    EXPECT_EQ(Line(GPUError::MakeCode(1, 1, gekNotInitialized), "init"),
              "Internal GPU error at 'OpenCL device #1' (1): gekNotInitialized (2) in init(.)\n");
    // From here on names come from the fake. The slot holds a plain pointer to a local, which the
    // fixture clears after the test.
    GPUBackends[1] = &opencl;
    EXPECT_EQ(Line(GPUError::MakeCode(1, 1, gekNotInitialized), "init"),
              "Internal GPU error at Beta (1): gekNotInitialized (2) in init(.)\n");
    EXPECT_EQ(Line(GPUError::MakeCode(3, 1, gekInvalidDeviceRequested), "createContext"),
              "Internal GPU error at 'OpenCL device #3' (3): gekInvalidDeviceRequested (6) in createContext(.)\n");
    // Slot 0 is still empty, so a CUDA code falls back to the numbered form even though the other
    // back-end is running.
    EXPECT_EQ(Line(GPUError::MakeCode(5, 0, gekNotInitialized), "init"),
              "Internal GPU error at 'CUDA device #5' (5): gekNotInitialized (2) in init(.)\n");
    // Native errors take the back-end's text of the result.
    EXPECT_EQ(Line(GPUError::MakeCode(2, 1, gekNativeError, -5), "memcpyDtoH"),
              "GPU error at Gamma (2): FAKE_ERROR (-5) in memcpyDtoH(.)\n");
}

TEST_F(GPUErrorLines, DetailsAreCutAfterFiftyCharactersOnOneLine)
{
    const std::string fifty(50, 'x');
    const std::uint32_t code = GPUError::MakeCode(127, 1, gekGetModuleFailed);
    const std::string head = "Internal GPU error at ? (127): gekGetModuleFailed (14) in createContext(.)";
    // Exactly fifty characters still fit whole; the 51st in the next case is what brings in the
    // dots.
    EXPECT_EQ(Line(code, "createContext", fifty.c_str()), head + " [" + fifty + "]\n");
    EXPECT_EQ(Line(code, "createContext", (fifty + "y").c_str()), head + " [" + fifty + "...]\n");
    // Each line feed turns into one blank, including the last, which is why a blank stands before
    // the closing bracket.
    EXPECT_EQ(Line(code, "createContext", "line one\nline two\n"), head + " [line one line two ]\n");
    // An empty detail still prints its brackets, unlike a null one.
    EXPECT_EQ(Line(code, "createContext", ""), head + " []\n");
    // A line feed past the cut does not matter; one before it is a blank.
    EXPECT_EQ(Line(code, "x", (std::string(49, 'a') + "\n\n").c_str()),
              "Internal GPU error at ? (127): gekGetModuleFailed (14) in x(.) [" + std::string(49, 'a') +
                  " ...]\n");
}

TEST(GPUErrorLog, WithoutACheckLogTheLineGoesToTheErrorLog)
{
    ::testing::internal::CaptureStderr();
    LogGPUError(GPUError::MakeCode(127, 1, gekNotSupported), "mallocPinned", nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Internal GPU error at ? (127): gekNotSupported (15) in mallocPinned(.)\n"), std::string::npos)
        << err;
    // The report is written bare, without the "Line: ..., Function: ..." prefix that allocation
    // table errors carry.
    EXPECT_EQ(err.find("Line:"), std::string::npos);
}

TEST(GPUErrorLog, TheCheckLogGetsTheLinesWhileTheManagerIsBuilt)
{
    auto record = std::make_shared<FakeGPURecord>();
    // The factory hands out a back-end whose init fails, and the second factory is empty, so the
    // manager ends up with no slots. The record is shared with the test and can still be read once
    // the fake is gone.
    const GPUBackendFactory factories[2] = {FakeFactory([record] {
                                                auto* fake = new FakeGPUBackend(0, {"Alpha"}, record);
                                                fake->failInit = true;
                                                return fake;
                                            }),
                                            GPUBackendFactory()};
    ::testing::internal::CaptureStderr();
    {
        GPUManager manager(nullptr, nullptr, factories);
        EXPECT_EQ(manager.SlotCount(), 0u);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Both sides are checked: the line must be missing from the error log and present in the check
    // log, so writing it to both would fail too.
    EXPECT_EQ(err.find("gekNoDeviceFound"), std::string::npos) << err;
    EXPECT_NE(GPUCheckLog.Text().find("Internal GPU error at ? (127): gekNoDeviceFound (5) in init(.)\n"),
              std::string::npos)
        << GPUCheckLog.Text();
    // Read after the manager's scope has closed, so this shows that the fake was deleted by then,
    // not at which moment.
    EXPECT_TRUE(record->deleted);

    // After construction, reports go to the error log again.
    ::testing::internal::CaptureStderr();
    LogGPUError(GPUError::MakeCode(127, 0, gekNotInitialized), "after", nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("in after(.)"), std::string::npos);
    EXPECT_EQ(GPUCheckLog.Text().find("after"), std::string::npos);
}

TEST(GPUCheckLogText, AppendsStopAtTheCapacity)
{
    // With room for ten characters, the first append uses eight, the second gets only "ab" in, and
    // the third adds nothing.
    GPULogText log(10);
    log.Append("12345678");
    log.Append("abcdef");
    log.Append("more");
    EXPECT_EQ(log.Text(), "12345678ab");
    EXPECT_EQ(GPUCheckLog.Capacity(), 65536u);
}

class AllocationTable : public ::testing::Test {
protected:
    // The table is one global object, so it is emptied before and after each test to keep blocks
    // and peaks from leaking between them.
    void SetUp() override { TheGPUAllocationTable.Reset(); }
    void TearDown() override { TheGPUAllocationTable.Reset(); }
};

TEST_F(AllocationTable, RecordsAndRemovesBlocksPerDeviceAndKey)
{
    // The arguments are device, context key, address and size; a size of -1 frees the block
    // instead of recording one.
    UpdateMallocGPUStats(2, 0xA, 0x1000, 100);
    UpdateMallocGPUStats(2, 0xB, 0x1000, 7);  // same address, other context
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(2, 0xA, 0x1000), 100);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(2, 0xB, 0x1000), 7);
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(2).bytes, 107);
    UpdateMallocGPUStats(2, 0xA, 0x1000, -1);
    // RecordedSize answers -1 when no block matches, so this shows the record is gone while the
    // other key's block at the same address stays.
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(2, 0xA, 0x1000), -1);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(2, 0xB, 0x1000), 7);
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(2).bytes, 7);
    // The peak keeps the highest total, 100 + 7, although only 7 bytes are still live.
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(2).peakBytes, 107);
    // A freed record is taken again first.
    UpdateMallocGPUStats(2, 0xC, 0x2000, 5);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(2, 0xC, 0x2000), 5);
    // Device numbers without a group are ignored.
    UpdateMallocGPUStats(16, 0xA, 0x1000, 100);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(16, 0xA, 0x1000), -1);
}

TEST_F(AllocationTable, ADoubleFreeIsLoggedWithItsLineAndFunction)
{
    UpdateMallocGPUStats(0, 0xA, 0x1000, 64);
    UpdateMallocGPUStats(0, 0xA, 0x1000, -1);
    ::testing::internal::CaptureStderr();
    UpdateMallocGPUStats(0, 0xA, 0x1000, -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The match includes the literal number and function name, so a report that changes either of
    // them fails here.
    EXPECT_NE(err.find("Line: 291, Function: UpdateMallocGPUStats, Error: UpdateMallocGPUStats Error!\n"),
              std::string::npos)
        << err;
}

TEST_F(AllocationTable, The1025thLiveBlockOfADeviceGoesUnrecorded)
{
    // Starting at 1 gives distinct addresses from 16 to 16384 and avoids a null one. These blocks
    // fill the device's group completely.
    for (std::uint64_t i = 1; i <= 1024; ++i)
        UpdateMallocGPUStats(5, 0xA, i * 16, 16);
    UpdateMallocGPUStats(5, 0xA, 1025 * 16, 16);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(5, 0xA, 1024 * 16), 16);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(5, 0xA, 1025 * 16), -1);
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(5).blocks, 1024);
    ::testing::internal::CaptureStderr();
    // The block that found no room has no record, so freeing it is reported just like a double
    // free.
    UpdateMallocGPUStats(5, 0xA, 1025 * 16, -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("UpdateMallocGPUStats Error!"), std::string::npos);
    // Freeing the last used record moves the end marker down; the next block
    // takes the first free record.
    UpdateMallocGPUStats(5, 0xA, 1024 * 16, -1);
    // Leaves a gap near the start of the group, so the next block has a free record below the end
    // marker.
    UpdateMallocGPUStats(5, 0xA, 3 * 16, -1);
    UpdateMallocGPUStats(5, 0xA, 0x999990, 8);
    EXPECT_EQ(TheGPUAllocationTable.RecordedSize(5, 0xA, 0x999990), 8);
    UpdateMallocGPUStats(5, 0xA, 0x999990, -1);
    UpdateMallocGPUStats(5, 0xA, 1023 * 16, -1);
    // Of the 1024 recorded blocks, three were freed (numbers 1024, 3 and 1023), and the extra one
    // came and went, which leaves 1021.
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(5).blocks, 1021);
}
