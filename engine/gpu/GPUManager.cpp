/*
 * Shares the GPUs among threads through slots, two per listed device, each with a scratch stack,
 * provider data and, while free, possibly a parked context. Start probes the back-ends and builds
 * the device list. AcquireDevice claims a free slot for the calling thread and attaches a context;
 * ReleaseDevice parks that context for the next holder. One lock guards slot ownership, budgets
 * and pending settings, but both calls drop it while a context is attached or parked, since the
 * slot is then marked as taken. Changed settings wait until no slot is taken.
 */
#include "gpu/GPUManager.h"

#include <atomic>
#include <cstdlib>

#include "core/memory/GrowingMemoryStack.h"
#include "core/text/TextRoutines.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"

namespace {

// The user's temporary folder: $TMPDIR when it is an absolute path, else
// /var/tmp/; without its trailing slash.
std::string UserTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/var/tmp/";
    return Dovrin::RemoveTrailingSlash(folder);
}

// Holds the manager's lock for one scope, and lets a path leave it early.
class ManagerLock {
public:
    explicit ManagerLock(DVCriticalSectionChecked& section) : section(section) { section.Enter(); }
    ~ManagerLock() { Leave(); }
    void Leave()
    {
        // The flag makes a second call do nothing, so the destructor can follow an early Leave.
        if (held) {
            held = false;
            section.Leave();
        }
    }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

private:
    DVCriticalSectionChecked& section;
    bool held = true;
};

// Managers alive; the slot query goes when the last one does.
std::atomic<int> liveManagers{0};

}  // namespace

GPUManager::GPUManager(SlotDataProvider provider, SlotDataRelease release)
    : slotDataProvider(provider), slotDataRelease(release)
{
    const GPUBackendFactory factories[GPUBackendCount] = {DefaultGPUBackendFactory(0), DefaultGPUBackendFactory(1)};
    Start(factories);
}

GPUManager::GPUManager(SlotDataProvider provider, SlotDataRelease release,
                       const GPUBackendFactory factories[GPUBackendCount])
    : slotDataProvider(provider), slotDataRelease(release)
{
    Start(factories);
}

void GPUManager::Start(const GPUBackendFactory factories[GPUBackendCount])
{
    // The memory manager pins blocks and serves the GPU kind of scratch
    // memory through the back-ends from the moment they enter the table.
    RegisterGPUMemoryHooks();
    GPUCheckLog.Clear();
    GPULogText* previous = SetGPUErrorDestination(&GPUCheckLog);

    // Runs on across both back-ends, so CUDA devices come first in the list: two CUDA devices and
    // one OpenCL device get the indexes 0, 1 and 2.
    int listed = 0;
    StartBackend(0, factories[0], listed);
    GPUCheckLog.Append("\n");
    StartBackend(1, factories[1], listed);

    SetGPUErrorDestination(previous);

    ActiveGPUSettings.deviceCount = std::uint8_t(listed);
    // Slots i and i + listed serve the same device. With three devices, slots 1 and 4 both belong
    // to device 1.
    slotCount = freeSlots = 2 * std::uint64_t(listed);
    for (std::uint64_t i = 0; i < slotCount; ++i)
        slots[i].scratchStack = new GrowingMemoryStack();
    for (std::int64_t& budget : memoryBudget)
        budget = -1;
    settingsPending = 0;
    tempFolder = UserTempFolder();
    liveManagers.fetch_add(1);
    // Published last and with release order, so a thread that loads it with acquire order also
    // sees the slots set up above.
    CurrentSlotBackendQuery.store(&GPUManager::QuerySlotBackend, std::memory_order_release);
}

void GPUManager::StartBackend(int backend, const GPUBackendFactory& factory, int& listed)
{
    std::uint8_t& count = backend == 0 ? ActiveGPUSettings.cudaDeviceCount : ActiveGPUSettings.openclDeviceCount;
    count = 0;
    if (!factory.Present())
        return;
    GPUApi* api = nullptr;
    const int first = listed;
    try {
        if (!factory.start(&GPUCheckLog))
            return;
        api = factory.create();
        if (api == nullptr)
            return;
        // Entered before init and the device checks, so that code they run can already reach the
        // back-end through the table.
        GPUBackends[backend].store(api, std::memory_order_release);
        api->init();
        const int devices = api->getDeviceCount();
        for (int i = 0; i < devices; ++i) {
            if (api->testDevice(std::uint8_t(i), GPUCheckLog)) {
                // The list holds 16 devices; a passing device beyond them is
                // not added.
                if (listed < GPUSettings::MaxDevices) {
                    // Maps the list index to the back-end's own device number. If device 0 fails
                    // its check and device 1 passes, the first entry holds 1.
                    ActiveGPUSettings.deviceNumbers[listed] = std::uint8_t(i);
                    ++listed;
                    ++count;
                }
                GPUCheckLog.Append("Check passed - will attempt to use the device\n");
            } else {
                GPUCheckLog.Append("Check failed - will not use the device\n");
            }
        }
    } catch (...) {
        // A failing back-end is left out with the devices it had added.
        listed = first;
        count = 0;
    }
    // Also covers a back-end that started well but has no passing device. It leaves the table
    // before it is deleted, so that no later load finds a freed object.
    if (count == 0 && api != nullptr) {
        GPUBackends[backend].store(nullptr, std::memory_order_release);
        delete api;
    }
}

// The order matters: parked contexts and slot data go while the back-ends still exist, then the
// slot query is withdrawn, then the back-ends are deleted in reverse order, and the scratch stacks
// go last. Contexts of slots that are still taken are not destroyed here.
GPUManager::~GPUManager()
{
    {
        ManagerLock hold(lock);
        for (std::uint64_t i = 0; i < slotCount; ++i) {
            GPUSlot& slot = slots[i];
            if (slot.ownerTask == 0 && slot.cachedContext != nullptr) {
                try {
                    DestroyParkedContext(slot, int(i));
                } catch (...) {
                    // Logged where it was raised; the next slot goes on.
                }
            }
        }
        for (std::uint64_t i = 0; i < slotCount; ++i) {
            if (slotDataRelease != nullptr)
                slotDataRelease(slots[i].slotData);
            slots[i].slotData = nullptr;
        }
    }
    GPUSlotBackendQuery query = &GPUManager::QuerySlotBackend;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last manager.
    // The exchange clears the query only if it is still this class's own; another one installed
    // meanwhile stays.
    if (liveManagers.fetch_sub(1) == 1)
        CurrentSlotBackendQuery.compare_exchange_strong(query, nullptr);
    for (int backend = GPUBackendCount - 1; backend >= 0; --backend) {
        GPUApi* api = GPUBackends[backend].exchange(nullptr, std::memory_order_acq_rel);
        delete api;
    }
    // No frame is pushed on a slot's stack now; blocks still cached in one
    // whose context could not be destroyed are host-side bookkeeping only.
    for (std::uint64_t i = 0; i < slotCount; ++i) {
        delete slots[i].scratchStack;
        slots[i].scratchStack = nullptr;
    }
}

int GPUManager::QuerySlotBackend()
{
    GPUManager* manager = TheGPUManager.load(std::memory_order_acquire);
    if (manager == nullptr)
        return -1;
    ManagerLock hold(manager->lock);
    const int slot = manager->OwnedSlot();
    return slot < 0 ? -1 : BackendOfDevice(manager->DeviceOfSlot(slot));
}

// The caller must hold the lock. The first match is enough, because AcquireDevice refuses a thread
// that already has a slot. An ownerTask of 0 marks a free slot, so the search relies on task IDs
// being non-zero.
int GPUManager::OwnedSlot() const
{
    const TaskID self = CurrentTaskID();
    for (std::uint64_t i = 0; i < slotCount; ++i)
        if (slots[i].ownerTask == self)
            return int(i);
    return -1;
}

bool GPUManager::AcquireDevice(GrowingMemoryStack** stack, int* backend, std::uint64_t threadsPerDevice,
                               std::uint8_t swallowErrors)
{
    if (stack != nullptr)
        *stack = nullptr;
    if (backend != nullptr)
        *backend = 0;
    const std::uint64_t rounds =
        threadsPerDevice != 0 ? threadsPerDevice : std::uint64_t(ActiveGPUSettings.threadsPerDevice);

    ManagerLock hold(lock);
    if (OwnedSlot() >= 0 || freeSlots == 0)
        return false;
    // Cannot be zero here: without devices freeSlots is 0 and the call has already returned, so
    // the remainder below is well defined.
    const std::uint64_t n = slotCount / 2;
    int taken = -1;
    for (std::uint64_t i = 0; i < slotCount; ++i) {
        // Walks the first slot of every device before any second one, which spreads threads over
        // the devices. With two devices, slots 0 to 3 map to devices 0, 1, 0, 1, and a `rounds` of
        // 1 rules out slots 2 and 3.
        const std::uint64_t device = i % n;
        if (ActiveGPUSettings.useDevice[device] != 0 && i / n < rounds && slots[i].ownerTask == 0) {
            taken = int(i);
            break;
        }
    }
    if (taken < 0)
        return false;
    GPUSlot& slot = slots[taken];
    // Taken out of the slot under the lock, together with the ownership, so no other thread can
    // attach or destroy the same context.
    const GPUContextHandle parked = slot.cachedContext;
    slot.cachedContext = nullptr;
    --freeSlots;
    slot.ownerTask = CurrentTaskID();
    const int device = DeviceOfSlot(taken);
    const int b = BackendOfDevice(device);
    // A copy, because SetTempFolder may change the member once the lock is dropped, while
    // createContext still needs the characters.
    const std::string folder = tempFolder;
    hold.Leave();

    GPUApi* api = GPUBackends[b].load(std::memory_order_acquire);
    try {
        if (api == nullptr)
            throw GPUError(GPUNoDevice, b, gekNotInitialized);
        if (parked != nullptr)
            api->acquireContext(parked);
        else
            api->createContext(ActiveGPUSettings.deviceNumbers[device], folder.c_str(), 0);
    } catch (const GPUError&) {
        ManagerLock again(lock);
        // Undoes the claim completely, parked context included, so a later call can try the slot
        // again. With swallowErrors the caller sees the same false as when no slot is free.
        slot.cachedContext = parked;
        slot.ownerTask = 0;
        ++freeSlots;
        again.Leave();
        if (swallowErrors)
            return false;
        throw;
    }

    // The slot is ours: nobody else touches its data.
    if (slot.slotData == nullptr && slotDataProvider != nullptr)
        slot.slotData = slotDataProvider(b);
    if (stack != nullptr)
        *stack = slot.scratchStack;
    if (backend != nullptr)
        *backend = b;
    return true;
}

void GPUManager::ReleaseDevice(std::uint8_t swallowErrors)
{
    ManagerLock hold(lock);
    const int i = OwnedSlot();
    if (i < 0)
        return;
    GPUSlot& slot = slots[i];
    const int device = DeviceOfSlot(i);
    GPUApi* api = GPUBackends[BackendOfDevice(device)].load(std::memory_order_acquire);

    // A failure on the way back still frees the slot: a slot whose owner
    // gave it back must not stay taken for ever. The first failure is
    // reported once the slot is free.
    bool failed = false;
    GPUError failure(0u);
    if (ActiveGPUSettings.freeMemoryOnRelease) {
        try {
            // Comes before releaseContext, so that the blocks are freed while the context is still
            // attached to this thread.
            slot.scratchStack->FreeUnused();
        } catch (const GPUError& e) {
            failed = true;
            failure = e;
        }
    }
    hold.Leave();

    GPUContextHandle handle = nullptr;
    try {
        if (api == nullptr)
            throw GPUError(GPUNoDevice, BackendOfDevice(device), gekNotInitialized);
        // Hands back the handle to park. The slot still counts as taken during the call, so nobody
        // can claim it before the handle is stored below.
        api->releaseContext(handle);
    } catch (const GPUError& e) {
        // The context could not be parked: it is dropped, and the slot's next
        // holder creates a new one.
        handle = nullptr;
        if (!failed) {
            failed = true;
            failure = e;
        }
    }

    ManagerLock again(lock);
    ++freeSlots;
    slot.ownerTask = 0;
    slot.cachedContext = handle;
    const int n = int(slotCount / 2);
    // The budget is forgotten only when both slots of the device are free. Threads sharing the
    // device therefore work with one figure, and the next holder measures the memory afresh.
    if (slots[device].ownerTask == 0 && slots[device + n].ownerTask == 0)
        memoryBudget[device] = -1;
    // The last slot to come back puts the waiting settings in force, then destroys the parked
    // contexts so that later holders create new ones.
    if (freeSlots == slotCount && settingsPending) {
        ActiveGPUSettings = pendingSettings;
        try {
            DestroyParkedContexts();
        } catch (const GPUError& e) {
            // The new settings stay in force and no longer count as pending. This failure is
            // thrown instead of one recorded earlier in the call.
            settingsPending = 0;
            again.Leave();
            if (!swallowErrors)
                throw;
            return;
        }
        settingsPending = 0;
    }
    again.Leave();
    if (failed && !swallowErrors)
        throw failure;
}

// The caller must hold the lock. The first failure ends the loop and leaves the remaining contexts
// parked, unlike the destructor, which carries on with the next slot.
void GPUManager::DestroyParkedContexts()
{
    for (std::uint64_t i = 0; i < slotCount; ++i)
        if (slots[i].ownerTask == 0 && slots[i].cachedContext != nullptr)
            DestroyParkedContext(slots[i], int(i));
}

void GPUManager::DestroyParkedContext(GPUSlot& slot, int slotIndex)
{
    const GPUContextHandle handle = slot.cachedContext;
    // Makes the slot this thread's own while it works on the context, as after AcquireDevice.
    // freeSlots stays unchanged, since the lock is held throughout.
    slot.ownerTask = CurrentTaskID();
    slot.cachedContext = nullptr;
    GPUApi* api = GPUBackends[BackendOfDevice(DeviceOfSlot(slotIndex))].load(std::memory_order_acquire);
    if (api == nullptr) {
        slot.ownerTask = 0;
        return;  // the back-end and its contexts are gone
    }
    bool attached = false;
    try {
        api->acquireContext(handle);
        attached = true;
        slot.scratchStack->FreeUnused();
    } catch (...) {
        // Park it again, so the slot's next holder can still take it.
        if (attached) {
            try {
                GPUContextHandle again = nullptr;
                api->releaseContext(again);
            } catch (...) {
            }
        }
        slot.cachedContext = handle;
        slot.ownerTask = 0;
        throw;
    }
    try {
        api->destroyContext();
    } catch (...) {
        // The back-end has let go of the context whatever the failure.
        slot.ownerTask = 0;
        throw;
    }
    slot.ownerTask = 0;
}

// Returns true for settings that are in force or were already waiting, and false when they have
// just been deferred or a failure was swallowed.
bool GPUManager::ApplySettings(const GPUSettings& settings, std::uint8_t swallowErrors)
{
    ManagerLock hold(lock);
    if (settings == ActiveGPUSettings)
        return true;
    if (settingsPending && settings == pendingSettings)
        return true;
    const bool wasPending = settingsPending != 0;
    // A newer request replaces the one that is waiting, so ReleaseDevice applies only the latest.
    pendingSettings = settings;
    if (!wasPending && freeSlots == slotCount) {
        ActiveGPUSettings = settings;
        try {
            DestroyParkedContexts();
        } catch (...) {
            hold.Leave();
            if (swallowErrors)
                return false;
            throw;
        }
        return true;
    }
    settingsPending = 1;
    return false;
}

// Adds up the GPU bytes in the scratch stacks of both slots of the device. The caller must hold
// the lock.
std::uint64_t GPUManager::CachedDeviceBytes(int device) const
{
    const int n = int(slotCount / 2);
    std::uint64_t sum = 0;
    for (int k = 0; k < 2; ++k) {
        const GrowingMemoryStack* stack = slots[device + k * n].scratchStack;
        if (stack != nullptr)
            sum += std::uint64_t(stack->UsedBytes(MemoryGPU));
    }
    return sum;
}

std::uint64_t GPUManager::DeviceMemoryBudget()
{
    ManagerLock hold(lock);
    const int i = OwnedSlot();
    if (i < 0)
        return 0;
    const int d = DeviceOfSlot(i);
    if (memoryBudget[d] == -1) {
        GPUApi* api = GPUBackends[BackendOfDevice(d)].load(std::memory_order_acquire);
        std::uint64_t total = 0;
        // All ones stands for an unknown amount of free memory; if the back-end leaves it so, the
        // total is used instead.
        std::uint64_t free = ~std::uint64_t(0);
        if (api != nullptr)
            api->getDeviceMemory(ActiveGPUSettings.deviceNumbers[d], total, free);
        // Memory held in the scratch stacks is not free to the driver but can be reused here, so
        // it is added back. With 3000 MB free, 1000 MB in the stacks and a share of 50 percent,
        // the budget is 2000 MB.
        const std::uint64_t memory = free == ~std::uint64_t(0) ? total : free + CachedDeviceBytes(d);
        // Single precision, as the budget has always been computed.
        const float share = float(ActiveGPUSettings.memorySharePercent[d]) / 100.0f;
        // A float keeps 24 significant bits, so a size just above 8 GiB is rounded to a multiple
        // of 1024 bytes. Double precision would give slightly different budgets.
        const float budget = share * float(memory);
        // A result of 0 is kept like any other, since only -1 asks for a new calculation.
        memoryBudget[d] = budget <= 0.0f ? 0 : std::int64_t(std::uint64_t(budget));
    }
    return std::uint64_t(memoryBudget[d]);
}

// Works for any listed device, whether or not the calling thread holds a slot. The back-end is
// asked without the lock, which is needed only for reading the scratch stacks.
std::uint64_t GPUManager::DeviceMemory(std::int64_t deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= std::int64_t(slotCount / 2))
        return 0;
    const int d = int(deviceIndex);
    GPUApi* api = GPUBackends[BackendOfDevice(d)].load(std::memory_order_acquire);
    if (api == nullptr)
        return 0;
    std::uint64_t total = 0;
    std::uint64_t free = ~std::uint64_t(0);
    api->getDeviceMemory(ActiveGPUSettings.deviceNumbers[d], total, free);
    if (free == ~std::uint64_t(0))
        return total;
    ManagerLock hold(lock);
    return free + CachedDeviceBytes(d);
}

int GPUManager::CurrentBackend()
{
    ManagerLock hold(lock);
    const int i = OwnedSlot();
    // Gives 0 without a slot, the same as for CUDA; CurrentDeviceIndex tells the two cases apart
    // with -1.
    return i < 0 ? 0 : BackendOfDevice(DeviceOfSlot(i));
}

std::int64_t GPUManager::CurrentDeviceIndex()
{
    ManagerLock hold(lock);
    const int i = OwnedSlot();
    return i < 0 ? -1 : DeviceOfSlot(i);
}

void* GPUManager::CurrentDeviceData()
{
    ManagerLock hold(lock);
    const int i = OwnedSlot();
    // The pointer stays valid after the lock is dropped, because slot data is released only in the
    // destructor.
    return i < 0 ? nullptr : slots[i].slotData;
}

void GPUManager::SetTempFolder(const std::string& folder)
{
    ManagerLock hold(lock);
    tempFolder = folder;
}

std::string GPUManager::TempFolder()
{
    ManagerLock hold(lock);
    // The returned copy is made before the lock is released.
    return tempFolder;
}

bool GPUManager::SettingsPending()
{
    ManagerLock hold(lock);
    // True from a deferred ApplySettings until the release that frees the last slot.
    return settingsPending != 0;
}
