// The memory manager in core reaches the GPU back-ends only through the hooks
// core owns and the GPU layer registers: registered from the program's start
// (a back-end put straight into the table is seen) and again by the GPU
// manager's start, so a manager pins blocks even after the hooks were taken
// away; without hooks core behaves as if no back-end ran.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/memory/GPUMemoryHooks.h"
#include "core/memory/Memory.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/support/FakeGPUBackend.h"
#include "support/NullGPUApi.h"

namespace {

// Counts the blocks it page-locks and unlocks.
struct PinCounts {
    std::atomic<int> pinned{0};
    std::atomic<int> unpinned{0};
};

class PinningBackend : public FakeGPUBackend {
public:
    PinningBackend(std::shared_ptr<FakeGPURecord> record, PinCounts& counts)
        : FakeGPUBackend(0, {"Alpha"}, std::move(record)), counts(counts)
    {
    }
    bool pinMemory(void*, std::uint64_t) override
    {
        ++counts.pinned;
        return true;
    }
    void unpinMemory(void*) override { ++counts.unpinned; }

    PinCounts& counts;
};

class TablePinner : public NullGPUApi {
public:
    bool pinMemory(void*, std::uint64_t) override
    {
        ++counts.pinned;
        return true;
    }
    void unpinMemory(void*) override { ++counts.unpinned; }

    PinCounts counts;
};

void* Provide(int) { return nullptr; }
void ReleaseData(void*) {}

class MemoryHooks : public ::testing::Test {
protected:
    void SetUp() override { ActiveGPUSettings = GPUSettings(); }
    void TearDown() override
    {
        GPUBackends[0].store(nullptr);
        GPUBackends[1].store(nullptr);
        RegisterGPUMemoryHooks();
        ActiveGPUSettings = GPUSettings();
        ActiveGPUSettings.deviceCount = ActiveGPUSettings.cudaDeviceCount = ActiveGPUSettings.openclDeviceCount = 0;
    }
};

}  // namespace

TEST_F(MemoryHooks, ABackEndPutIntoTheTableIsSeenFromTheProgramsStart)
{
    TablePinner pinner;
    GPUBackends[1].store(&pinner);
    EXPECT_EQ(RunningGPUMemoryBackend(1), &pinner);
    EXPECT_EQ(RunningGPUMemoryBackend(0), nullptr);
    // No manager: no slot, so the calling thread has no device.
    EXPECT_EQ(ThreadGPUMemoryBackend(), nullptr);
    EXPECT_EQ(ThreadGPUMemoryBackendIndex(), -1);

    void* block = MallocPinned(1000, 0x11);
    EXPECT_EQ(HeaderOf(block)->pinnedOpenCL, 1);
    Free(block);
    EXPECT_EQ(pinner.counts.pinned, 1);
    EXPECT_EQ(pinner.counts.unpinned, 1);
}

TEST_F(MemoryHooks, WithoutHooksCoreSeesNoBackEnd)
{
    TablePinner pinner;
    GPUBackends[0].store(&pinner);
    SetGPUMemoryHooks(nullptr);
    EXPECT_EQ(RunningGPUMemoryBackend(0), nullptr);
    void* block = MallocPinned(1000, 0x12);
    EXPECT_EQ(HeaderOf(block)->pinnedCUDA, 0);
    Free(block);
    EXPECT_EQ(pinner.counts.pinned, 0);
    EXPECT_THROW(ThrowGPUFreeWithoutDevice(), std::logic_error);
}

TEST_F(MemoryHooks, TheManagersStartRegistersThem)
{
    SetGPUMemoryHooks(nullptr);
    PinCounts counts;
    auto record = std::make_shared<FakeGPURecord>();
    GPUBackendFactory factories[2];
    factories[0] = FakeFactory([&] { return new PinningBackend(record, counts); });
    {
        GPUManager manager(&Provide, &ReleaseData, factories);
        ASSERT_NE(GPUBackends[0].load(), nullptr);
        EXPECT_EQ(RunningGPUMemoryBackend(0), GPUBackends[0].load());
        void* block = MallocPinned(5000, 0x13);
        EXPECT_EQ(HeaderOf(block)->pinnedCUDA, 1);
        Free(block);
    }
    EXPECT_EQ(counts.pinned, 1);
    EXPECT_EQ(counts.unpinned, 1);
    EXPECT_TRUE(record->deleted);
}
