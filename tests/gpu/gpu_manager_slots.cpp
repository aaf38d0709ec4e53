// The GPU manager over scripted back-ends: device checks, slots handed to
// threads, parked contexts, settings applied at once or at the last release,
// and memory budgets.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUManager.h"
#include "gpu/support/FakeGPUBackend.h"

namespace {

// A thread of its own that runs one action at a time for the test and waits
// for it, so each step of a test happens on a known thread.
class Worker {
public:
    // Loop may start at once on the new thread, before the constructor returns, so it relies on
    // the members declared before the thread being ready.
    Worker() : thread([this] { Loop(); }) {}
    ~Worker()
    {
        // A null action is turned into the stop job, which ends Loop. The join must come after it:
        // Loop would otherwise wait forever, and destroying a joinable std::thread ends the
        // program.
        Run(nullptr);
        thread.join();
    }
    // Hands the action to the worker thread and blocks until it has run, so lambdas may capture
    // the test's locals by reference. An action must not call Run on its own worker, because Loop
    // holds the mutex while the job runs.
    void Run(std::function<void()> action)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The stop flag is set by the job itself, on the worker thread, so Loop sees it at its
        // next check of the condition.
        job = action ? std::move(action) : std::function<void()>([this] { stop = true; });
        pending = true;
        changed.notify_all();
        // One condition variable serves both directions. The predicate tells the end of the job
        // from a spurious wake-up or the notification sent just above.
        changed.wait(hold, [this] { return !pending; });
    }

private:
    void Loop()
    {
        // The mutex is held except while waiting. Run therefore cannot return before the job is
        // done, and what the job wrote is visible to the test thread afterwards.
        std::unique_lock<std::mutex> hold(lock);
        while (!stop) {
            // If Run posted a job before this thread got here, the predicate is already true and
            // the wait returns at once, so an early notification is not lost.
            changed.wait(hold, [this] { return pending; });
            job();
            pending = false;
            changed.notify_all();
        }
    }
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> job;
    bool pending = false;
    bool stop = false;
    // Declared last so that the mutex, the condition variable and the flags are constructed before
    // Loop uses them.
    std::thread thread;
};

// The counters are globals because the manager gets plain function addresses that carry no state,
// and atomic because slots are taken on several threads.
std::atomic<int> providerCalls{0};
std::atomic<int> releaseCalls{0};
std::atomic<int> lastProviderBackend{-1};

// Makes the data of one slot: a heap int holding the back-end index, so a test can read back which
// back-end the slot belongs to. ReleaseData frees it.
void* Provide(int backend)
{
    ++providerCalls;
    lastProviderBackend = backend;
    return new int(backend);
}

void ReleaseData(void* data)
{
    // Counted before the delete and also for null data, which delete ignores, so the count covers
    // slots that never got data.
    ++releaseCalls;
    delete static_cast<int*>(data);
}

class Slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ActiveGPUSettings = GPUSettings();
        providerCalls = releaseCalls = 0;
        lastProviderBackend = -1;
    }
    void TearDown() override
    {
        // The global does not own the manager, so it is cleared first and never points to a
        // destroyed one.
        TheGPUManager = nullptr;
        manager.reset();
        ActiveGPUSettings = GPUSettings();
        // Leaves the device counts at zero for whatever runs next, regardless of what a
        // default-constructed record holds.
        ActiveGPUSettings.deviceCount = ActiveGPUSettings.cudaDeviceCount = ActiveGPUSettings.openclDeviceCount = 0;
    }

    // A manager over fake CUDA and OpenCL back-ends with the given names.
    void Make(std::vector<std::string> cudaNames, std::vector<std::string> openclNames,
              std::function<void(FakeGPUBackend&)> adjustCuda = nullptr,
              std::function<void(FakeGPUBackend&)> adjustOpenCL = nullptr)
    {
        // A factory stays empty when its list of names is empty, which means that back-end does
        // not exist for the manager.
        GPUBackendFactory factories[2];
        if (!cudaNames.empty())
            factories[0] = FakeFactory([=] {
                // The lambda captures the fixture pointer, so assigning the fake below sets the
                // fixture's member. The adjustment runs before the fake is returned, so scripted
                // faults are in place before the manager starts it or checks devices.
                auto* fake = new FakeGPUBackend(0, cudaNames, cudaRecord);
                cuda = fake;
                if (adjustCuda)
                    adjustCuda(*fake);
                return fake;
            });
        if (!openclNames.empty())
            factories[1] = FakeFactory([=] {
                auto* fake = new FakeGPUBackend(1, openclNames, openclRecord);
                opencl = fake;
                if (adjustOpenCL)
                    adjustOpenCL(*fake);
                return fake;
            });
        // On a second call in one test the new manager is constructed before the old one is
        // destroyed by the assignment.
        manager = std::make_unique<GPUManager>(&Provide, &ReleaseData, factories);
        TheGPUManager = manager.get();
    }

    // Uses the listed device indexes; everything else as in force.
    GPUSettings Using(std::vector<int> devices, std::int64_t threads = 1)
    {
        // Starts from the active record, so devices already in use there stay marked. A test that
        // narrows the set must clear the others itself, as SettingsWaitForTheLastRelease does.
        GPUSettings s = ActiveGPUSettings;
        for (int d : devices)
            s.useDevice[d] = 1;
        // Counts just the listed devices, so it is right only if the active record uses no others.
        s.devicesInUse = std::uint8_t(devices.size());
        s.threadsPerDevice = threads;
        return s;
    }

    // Asks for a slot on the calling thread. A thread count of 0 means the limit in the active
    // settings. The last argument passed on is 1, so a failing back-end gives false here instead
    // of a GPUError.
    bool Acquire(std::uint64_t threads = 0, GrowingMemoryStack** stackOut = nullptr, int* backendOut = nullptr)
    {
        GrowingMemoryStack* stack = nullptr;
        int backend = -1;
        const bool got = manager->AcquireDevice(&stack, &backend, threads, 1);
        if (stackOut != nullptr)
            *stackOut = stack;
        if (backendOut != nullptr)
            *backendOut = backend;
        return got;
    }

    // Shared with the fakes, so the counts can still be read after the manager has deleted the
    // back-ends.
    std::shared_ptr<FakeGPURecord> cudaRecord = std::make_shared<FakeGPURecord>();
    std::shared_ptr<FakeGPURecord> openclRecord = std::make_shared<FakeGPURecord>();
    // Borrowed pointers: they dangle once the back-end is deleted, so tests look at the records
    // after that.
    FakeGPUBackend* cuda = nullptr;
    FakeGPUBackend* opencl = nullptr;
    std::unique_ptr<GPUManager> manager;
};

}  // namespace

TEST_F(Slots, DevicesAreCheckedIntoTheLogAndListedCUDAFirst)
{
    Make({"Alpha", "Broken", "Alpha"}, {"Beta"}, [](FakeGPUBackend& f) { f.passes[1] = false; });
    EXPECT_EQ(GPUCheckLog.Text(),
              "Fake back-end started.\n"
              "Checking CUDA GPU #1:\nGPU device name is: Alpha\nCheck passed - will attempt to use the device\n"
              "Checking CUDA GPU #2:\nGPU device name is: Broken\nCheck failed - will not use the device\n"
              "Checking CUDA GPU #3:\nGPU device name is: Alpha\nCheck passed - will attempt to use the device\n"
              "\n"
              "Fake back-end started.\n"
              "Checking OpenCL GPU #1:\nGPU device name is: Beta\nCheck passed - will attempt to use the device\n");
    EXPECT_EQ(ActiveGPUSettings.deviceCount, 3);
    EXPECT_EQ(ActiveGPUSettings.cudaDeviceCount, 2);
    EXPECT_EQ(ActiveGPUSettings.openclDeviceCount, 1);
    // The numbers are the back-end's own: CUDA device 1 failed, so list entries 0 and 1 are CUDA
    // devices 0 and 2, and numbering restarts at 0 for OpenCL.
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[0], 0);
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[1], 2);
    EXPECT_EQ(ActiveGPUSettings.deviceNumbers[2], 0);
    // Two slots for each of the three listed devices.
    EXPECT_EQ(manager->SlotCount(), 6u);
    EXPECT_EQ(GPUBackends[0].load(), cuda);
    EXPECT_EQ(GPUBackends[1].load(), opencl);
    // The suffix counts listed devices, not the back-end's numbers: this is CUDA device 2, yet it
    // is shown as #2 and not #3.
    EXPECT_EQ(GPUManager::DeviceDisplayName(1), "Alpha #2");
    // No device is used before settings are applied.
    EXPECT_FALSE(Acquire());

    manager.reset();
    TheGPUManager = nullptr;
    EXPECT_TRUE(cudaRecord->deleted);
    EXPECT_TRUE(openclRecord->deleted);
    EXPECT_EQ(GPUBackends[0].load(), nullptr);
    EXPECT_EQ(GPUBackends[1].load(), nullptr);
}

TEST_F(Slots, ABackEndWithoutPassingDevicesOrThatFailsIsLeftOut)
{
    // Two ways to drop out: CUDA starts but its one device fails the check, while OpenCL fails to
    // start at all.
    Make({"Alpha"}, {"Beta", "Gamma"}, [](FakeGPUBackend& f) { f.passes[0] = false; },
         [](FakeGPUBackend& f) { f.failInit = true; });
    EXPECT_EQ(manager->SlotCount(), 0u);
    EXPECT_EQ(ActiveGPUSettings.deviceCount, 0);
    EXPECT_TRUE(cudaRecord->deleted);
    EXPECT_TRUE(openclRecord->deleted);
    EXPECT_EQ(GPUBackends[0].load(), nullptr);
    EXPECT_EQ(GPUBackends[1].load(), nullptr);
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(manager->DeviceMemoryBudget(), 0u);
}

TEST_F(Slots, SixteenDevicesAtMost)
{
    // 12 + 6 = 18 devices are offered. CUDA is listed first and takes 12 places, which leaves 16 -
    // 12 = 4 for OpenCL.
    Make(std::vector<std::string>(12, "C"), std::vector<std::string>(6, "O"));
    EXPECT_EQ(ActiveGPUSettings.deviceCount, 16);
    EXPECT_EQ(ActiveGPUSettings.cudaDeviceCount, 12);
    EXPECT_EQ(ActiveGPUSettings.openclDeviceCount, 4);
    EXPECT_EQ(manager->SlotCount(), 32u);
    // Index 15 is the last entry: 15 - 12 = 3, the fourth OpenCL device.
    EXPECT_EQ(GPUManager::DeviceDisplayName(15), "O #4");
}

TEST_F(Slots, ThreadsPerDeviceLimitsTheRoundsTaken)
{
    Make({"Alpha"}, {"Beta"});
    // Slots run through all devices once per round. With n = 2 devices, device 1 owns slots 1 and
    // 3, and one thread per device opens just the first round.
    ASSERT_TRUE(manager->ApplySettings(Using({1}), 1));
    Worker a, b, c;
    int backend = -1;
    a.Run([&] {
        EXPECT_TRUE(Acquire(0, nullptr, &backend));
        EXPECT_EQ(manager->CurrentDeviceIndex(), 1);  // slot 1: device 1, first round
        EXPECT_EQ(manager->CurrentBackend(), 1);
        EXPECT_EQ(CurrentThreadGPUApi(), opencl);
        EXPECT_EQ(CurrentThreadGPUBackend(), 1);
        EXPECT_EQ(*static_cast<int*>(manager->CurrentDeviceData()), 1);
        // A thread holds one slot at most.
        EXPECT_FALSE(Acquire());
        EXPECT_EQ(manager->CurrentDeviceIndex(), 1);
    });
    EXPECT_EQ(backend, 1);
    b.Run([&] {
        // An explicit limit of 1 covers slot 1 alone, which the first worker holds. The limit of 2
        // further down also covers slot 3.
        EXPECT_FALSE(Acquire(1));
        EXPECT_EQ(manager->CurrentDeviceIndex(), -1);
        EXPECT_EQ(manager->CurrentBackend(), 0);
        EXPECT_EQ(manager->CurrentDeviceData(), nullptr);
        EXPECT_EQ(CurrentThreadGPUApi(), nullptr);
        EXPECT_TRUE(Acquire(2));  // the second round: slot n + 1
        EXPECT_EQ(manager->CurrentDeviceIndex(), 1);
    });
    // Both rounds of device 1 are held now, and device 0 is not in use, so nothing is left.
    c.Run([&] { EXPECT_FALSE(Acquire(2)); });
    EXPECT_EQ(openclRecord->creates, 2);
    EXPECT_EQ(cudaRecord->creates, 0);
    // Data belongs to a slot, not to a device: two slots of the same device make two calls.
    EXPECT_EQ(providerCalls, 2);
    a.Run([&] { manager->ReleaseDevice(1); });
    b.Run([&] { manager->ReleaseDevice(1); });
    // Nothing held: a release does nothing.
    c.Run([&] { manager->ReleaseDevice(1); });
    EXPECT_EQ(openclRecord->releases, 2);
}

TEST_F(Slots, TheDefaultThreadsPerDeviceComeFromTheSettings)
{
    Make({"Alpha"}, {});
    // Two threads per device, and the workers pass 0, so the third request fails after both rounds
    // are taken.
    ASSERT_TRUE(manager->ApplySettings(Using({0}, 2), 1));
    Worker a, b, c;
    a.Run([&] { EXPECT_TRUE(Acquire()); });
    b.Run([&] { EXPECT_TRUE(Acquire()); });
    c.Run([&] { EXPECT_FALSE(Acquire()); });
    a.Run([&] { manager->ReleaseDevice(1); });
    b.Run([&] { manager->ReleaseDevice(1); });
}

TEST_F(Slots, AParkedContextIsAcquiredNotCreated)
{
    Make({"Alpha"}, {});
    ASSERT_TRUE(manager->ApplySettings(Using({0}), 1));
    Worker a, b;
    GPUContextHandle first = nullptr;
    GrowingMemoryStack* stackA = nullptr;
    GrowingMemoryStack* stackB = nullptr;
    // A failed ASSERT inside an action leaves only that lambda; the test body goes on.
    a.Run([&] {
        ASSERT_TRUE(Acquire(0, &stackA));
        first = cuda->AttachedContext();
        manager->ReleaseDevice(1);
        EXPECT_EQ(cuda->AttachedContext(), nullptr);
    });
    b.Run([&] {
        ASSERT_TRUE(Acquire(0, &stackB));
        EXPECT_EQ(cuda->AttachedContext(), first);
    });
    // The memory stack stays with the slot, so another thread gets the same one.
    EXPECT_EQ(stackA, stackB);
    EXPECT_EQ(cudaRecord->creates, 1);
    EXPECT_EQ(cudaRecord->acquires, 1);
    EXPECT_EQ(providerCalls, 1);  // the slot's data is made once
    EXPECT_EQ(lastProviderBackend, 0);
    b.Run([&] { manager->ReleaseDevice(1); });

    // At the end the parked context is destroyed and the slot data freed.
    manager.reset();
    TheGPUManager = nullptr;
    EXPECT_EQ(cudaRecord->destroys, 1);
    EXPECT_EQ(releaseCalls, 2);  // every slot, with data or not
}

TEST_F(Slots, SettingsWaitForTheLastRelease)
{
    Make({"Alpha"}, {"Beta"});
    ASSERT_TRUE(manager->ApplySettings(Using({0, 1}), 1));
    Worker a, b;
    a.Run([&] { ASSERT_TRUE(Acquire()); });
    b.Run([&] { ASSERT_TRUE(Acquire()); });

    // The copied record still has device 1 in use, so its flag is cleared by hand.
    GPUSettings next = Using({0});
    next.useDevice[1] = 0;
    next.devicesInUse = 1;
    // False means the record was stored but is not in force, since two slots are held. The active
    // record stays as it was.
    EXPECT_FALSE(manager->ApplySettings(next, 1));
    EXPECT_TRUE(manager->SettingsPending());
    EXPECT_TRUE(manager->ApplySettings(next, 1));  // equal to the pending record
    EXPECT_EQ(ActiveGPUSettings.useDevice[1], 1);

    a.Run([&] { manager->ReleaseDevice(1); });
    EXPECT_TRUE(manager->SettingsPending());
    EXPECT_EQ(ActiveGPUSettings.useDevice[1], 1);
    // The last release applies the pending record, on the releasing thread.
    b.Run([&] { manager->ReleaseDevice(1); });
    EXPECT_FALSE(manager->SettingsPending());
    EXPECT_TRUE(ActiveGPUSettings == next);
    // The parked contexts went with the old settings.
    EXPECT_EQ(cudaRecord->destroys + openclRecord->destroys, 2);

    // A record equal to the active one destroys nothing.
    a.Run([&] {
        ASSERT_TRUE(Acquire());
        manager->ReleaseDevice(1);
    });
    EXPECT_TRUE(manager->ApplySettings(next, 1));
    EXPECT_EQ(cudaRecord->destroys + openclRecord->destroys, 2);
    // A new record while nothing is held takes effect at once.
    EXPECT_TRUE(manager->ApplySettings(Using({0, 1}), 1));
    // The first CUDA context went with the earlier change. The second, parked just above, goes now
    // because this record differs from the active one.
    EXPECT_EQ(cudaRecord->destroys, 2);
    b.Run([&] { EXPECT_TRUE(Acquire()); manager->ReleaseDevice(1); });
}

TEST_F(Slots, BudgetsAreSinglePrecisionSharesOfTheFreeMemory)
{
    Make({"Alpha", "Gamma"}, {"Beta"}, [](FakeGPUBackend& f) { f.freeMemory = 1000000000ull; },
         [](FakeGPUBackend& f) {
             f.totalMemory = 3000000000ull;
             f.freeMemory = ~std::uint64_t(0);
         });
    GPUSettings s = Using({0, 1, 2});
    s.memorySharePercent[0] = 90;
    s.memorySharePercent[1] = 90;
    s.memorySharePercent[2] = 5;
    ASSERT_TRUE(manager->ApplySettings(s, 1));
    Worker a, b, c;
    a.Run([&] {
        ASSERT_TRUE(Acquire());
        EXPECT_EQ(manager->CurrentDeviceIndex(), 0);
        // In single precision 0.9 times 1000000000 is about 899999976, which rounds to 900000000
        // because neighbouring floats there are 64 apart.
        EXPECT_EQ(manager->DeviceMemoryBudget(), 900000000u);
    });
    // The budget is kept while a slot of the device is held.
    cuda->freeMemory = 2147483648ull;
    a.Run([&] { EXPECT_EQ(manager->DeviceMemoryBudget(), 900000000u); });
    b.Run([&] {
        ASSERT_TRUE(Acquire());
        EXPECT_EQ(manager->CurrentDeviceIndex(), 1);
        // Device 1 had no holder before, so it sees the new figure. The float nearest 0.9 times
        // 2147483648 gives 1932735232, while exact arithmetic would give about 1932735283.
        EXPECT_EQ(manager->DeviceMemoryBudget(), 1932735232u);
    });
    c.Run([&] {
        ASSERT_TRUE(Acquire());
        EXPECT_EQ(manager->CurrentDeviceIndex(), 2);
        // Free memory unknown: the share of the total.
        EXPECT_EQ(manager->DeviceMemoryBudget(), std::uint64_t(0.05f * 3000000000.0f));
        manager->ReleaseDevice(1);
        // The budget belongs to the slot held by the calling thread; without a slot it is 0.
        EXPECT_EQ(manager->DeviceMemoryBudget(), 0u);
    });
    EXPECT_EQ(manager->DeviceMemory(2), 3000000000u);
    // Reports the free memory as it is now, not the figure the held budget was computed from.
    EXPECT_EQ(manager->DeviceMemory(0), 2147483648u);
    a.Run([&] { manager->ReleaseDevice(1); });
    // Both slots of device 0 free: computed afresh for the next holder.
    a.Run([&] {
        ASSERT_TRUE(Acquire());
        EXPECT_EQ(manager->CurrentDeviceIndex(), 0);
        EXPECT_EQ(manager->DeviceMemoryBudget(), 1932735232u);
        manager->ReleaseDevice(1);
    });
    b.Run([&] { manager->ReleaseDevice(1); });
}

TEST_F(Slots, CachedScratchMemoryCountsAsAvailable)
{
    Make({"Alpha"}, {}, [](FakeGPUBackend& f) { f.freeMemory = 1000000; });
    GPUSettings s = Using({0});
    s.memorySharePercent[0] = 50;
    s.freeMemoryOnRelease = 0;
    ASSERT_TRUE(manager->ApplySettings(s, 1));
    Worker a;
    a.Run([&] {
        GrowingMemoryStack* stack = nullptr;
        ASSERT_TRUE(Acquire(0, &stack));
        GPUBufferRef ref;
        stack->AllocateGPU(0x20, &ref, 4096, nullptr);
        // Gives the block back to the stack, which keeps it cached because freeMemoryOnRelease is
        // 0.
        stack->Release();
        manager->ReleaseDevice(1);
        ASSERT_TRUE(Acquire());
        // (1000000 + 4096) / 2 = 502048: the cached block can be reused, so it counts towards the
        // share.
        EXPECT_EQ(manager->DeviceMemoryBudget(), (1000000u + 4096u) / 2);
        manager->ReleaseDevice(1);
    });
    EXPECT_EQ(manager->DeviceMemory(0), 1000000u + 4096u);
    EXPECT_EQ(cudaRecord->frees, 0);
    // With the setting on, the unused block goes back when the slot does.
    s.freeMemoryOnRelease = 1;
    // The changed record takes effect at once, as no slot is held, and that destroys the parked
    // context along with its cached block.
    ASSERT_TRUE(manager->ApplySettings(s, 1));
    EXPECT_EQ(cudaRecord->frees, 1);  // freed with the parked context
}

TEST_F(Slots, AFailingContextReleaseStillFreesTheSlot)
{
    Make({"Alpha"}, {});
    ASSERT_TRUE(manager->ApplySettings(Using({0}), 1));
    Worker a, b;
    a.Run([&] {
        ASSERT_TRUE(Acquire());
        cuda->failRelease = true;
        GPULogText lines;
        GPULogText* previous = SetGPUErrorDestination(&lines);
        // With 1 the error is written to the error destination and not thrown.
        manager->ReleaseDevice(1);
        // Restored before the local log goes out of scope, so the destination never points to a
        // destroyed object.
        SetGPUErrorDestination(previous);
        EXPECT_NE(lines.Text().find("in releaseContext(.)"), std::string::npos);
        EXPECT_EQ(manager->CurrentDeviceIndex(), -1);
        cuda->failRelease = false;
    });
    // The slot is free again and its lost context is not handed on.
    b.Run([&] {
        ASSERT_TRUE(Acquire());
        EXPECT_NE(cuda->AttachedContext(), nullptr);
    });
    // The second holder had to create a context, since the one whose release failed was not
    // parked.
    EXPECT_EQ(cudaRecord->creates, 2);
    EXPECT_EQ(cudaRecord->acquires, 0);
    // Without swallowing, the error reaches the caller after the slot is free.
    b.Run([&] {
        cuda->failRelease = true;
        GPULogText lines;
        GPULogText* previous = SetGPUErrorDestination(&lines);
        // With 0 the error is thrown, yet the checks below show that the slot was given up first.
        EXPECT_THROW(manager->ReleaseDevice(0), GPUError);
        SetGPUErrorDestination(previous);
        cuda->failRelease = false;
        EXPECT_EQ(manager->CurrentDeviceIndex(), -1);
        EXPECT_TRUE(Acquire());
        manager->ReleaseDevice(1);
    });
}

TEST_F(Slots, AFailingContextCreationGivesTheSlotBack)
{
    Make({"Alpha"}, {});
    ASSERT_TRUE(manager->ApplySettings(Using({0}), 1));
    Worker a;
    a.Run([&] {
        cuda->failCreate = true;
        GPULogText lines;
        GPULogText* previous = SetGPUErrorDestination(&lines);
        // The same failure is tried both ways: swallowed, it gives false; with a last argument of
        // 0, it throws.
        EXPECT_FALSE(Acquire());
        GrowingMemoryStack* stack = nullptr;
        int backend = 0;
        EXPECT_THROW(manager->AcquireDevice(&stack, &backend, 0, 0), GPUError);
        SetGPUErrorDestination(previous);
        EXPECT_NE(lines.Text().find("GPU error at Alpha (0): FAKE_ERROR (-5) in createContext(.)"), std::string::npos)
            << lines.Text();
        cuda->failCreate = false;
        EXPECT_EQ(manager->CurrentDeviceIndex(), -1);
        // One thread per device leaves a single usable slot, so this succeeds only if both
        // failures returned it.
        EXPECT_TRUE(Acquire());
        manager->ReleaseDevice(1);
    });
    // Three attempts on the same slot lead to one call for its data.
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(Slots, TheTemporaryFolderFollowsTMPDIR)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/scratch/space/", 1);
    // The folder is read when a manager is constructed, so each change of the variable needs a new
    // one. No back-ends are needed.
    Make({}, {});
    // One trailing slash is dropped from the environment's value, whereas SetTempFolder below
    // keeps its argument as given.
    EXPECT_EQ(manager->TempFolder(), "/scratch/space");
    manager->SetTempFolder("/other/");
    EXPECT_EQ(manager->TempFolder(), "/other/");
    setenv("TMPDIR", "relative/dir", 1);
    Make({}, {});
    // A relative path is not accepted and falls back to the same folder as an unset variable.
    EXPECT_EQ(manager->TempFolder(), "/var/tmp");
    unsetenv("TMPDIR");
    Make({}, {});
    EXPECT_EQ(manager->TempFolder(), "/var/tmp");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved != nullptr)
        setenv("TMPDIR", keep.c_str(), 1);
}

TEST_F(Slots, ThreadsRacingForSlotsGetEachSlotOnce)
{
    Make({"Alpha"}, {"Beta"});
    // Two devices with two threads each make four slots for eight threads.
    ASSERT_TRUE(manager->ApplySettings(Using({0, 1}, 2), 1));
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> got{0};
        std::mutex lock;
        std::vector<GrowingMemoryStack*> stacks;
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        std::atomic<int> holding{0};
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // Holds the threads back until all are created, so that their requests overlap.
                while (!go)
                    std::this_thread::yield();
                GrowingMemoryStack* stack = nullptr;
                const bool mine = Acquire(0, &stack);
                if (mine) {
                    ++got;
                    // Guards the vector, which several winners may extend at once.
                    std::lock_guard<std::mutex> hold(lock);
                    stacks.push_back(stack);
                }
                // Everyone has asked before anyone gives back.
                ++holding;
                // Losers count here too, so the total reaches 8. Without this wait a slot returned
                // early could be taken again in the same round, giving more than four winners and
                // repeated stacks.
                while (holding < 8)
                    std::this_thread::yield();
                if (mine)
                    manager->ReleaseDevice(1);
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(got, 4);
        // std::unique finds only adjacent duplicates, hence the sort. Each slot has its own stack,
        // so a repeated pointer would mean one slot was handed to two threads.
        std::sort(stacks.begin(), stacks.end());
        EXPECT_EQ(std::unique(stacks.begin(), stacks.end()), stacks.end());
    }
    // Four slots, each created once and parked between rounds.
    EXPECT_EQ(cudaRecord->creates + openclRecord->creates, 4);
}
