#pragma once

#include <cstdint>
#include <string>

#include "core/threads/DVCriticalSectionChecked.h"
#include "core/threads/Task.h"
#include "gpu/GPUApi.h"
#include "gpu/GPUBackendFactory.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUSettings.h"

class GrowingMemoryStack;

// Owns the GPU back-ends and hands device slots to worker threads. Two slots
// per usable device: slot i serves device index i mod n (n devices) in round
// i div n. A thread that gets a slot owns a context on its device (created on
// the slot's first use, else the context the slot's previous holder parked)
// and the slot's scratch memory; giving the slot back parks the context for
// the next thread. New settings take effect at once while no slot is held,
// else when the last slot comes back.
//
// Every operation acts for the calling thread (CurrentTaskID).
class GPUManager {
public:
    static constexpr int MaxSlots = 2 * GPUSettings::MaxDevices;

    // Makes a slot's data on its first use, on the acquiring thread (which
    // owns the context then); frees it when the manager goes.
    using SlotDataProvider = void* (*)(int backend);
    using SlotDataRelease = void (*)(void* data);

    // Starts the back-ends of this build (DefaultGPUBackendFactory), checks
    // their devices into GPUCheckLog and makes the slots. Never fails: a
    // back-end that cannot start or has no usable device is left out.
    GPUManager(SlotDataProvider provider, SlotDataRelease release);
    // The same with the given back-ends (index 0 CUDA, 1 OpenCL).
    GPUManager(SlotDataProvider provider, SlotDataRelease release, const GPUBackendFactory factories[GPUBackendCount]);
    // Destroys the parked contexts, the slot data and the back-ends.
    ~GPUManager();
    GPUManager(const GPUManager&) = delete;
    GPUManager& operator=(const GPUManager&) = delete;

    // Gives the calling thread a slot of a device in use whose round is below
    // `threadsPerDevice` (0: the active settings' value). On true the outputs
    // are the slot's scratch stack and back-end index and the thread owns a
    // context; on false they are null and 0. A GPUError of the back-end gives
    // false when `swallowErrors` is set and passes on otherwise.
    bool AcquireDevice(GrowingMemoryStack** stack, int* backend, std::uint64_t threadsPerDevice,
                       std::uint8_t swallowErrors);
    // Gives the calling thread's slot back (nothing when it holds none),
    // parking its context; the last slot back applies pending settings.
    void ReleaseDevice(std::uint8_t swallowErrors);
    // True when the settings are in force when it returns (or equal to the
    // pending ones), false when they are kept pending.
    bool ApplySettings(const GPUSettings& settings, std::uint8_t swallowErrors);

    // Bytes of device memory the calling thread may use; 0 without a slot.
    std::uint64_t DeviceMemoryBudget();
    // The device's available memory as the preferences show it.
    std::uint64_t DeviceMemory(std::int64_t deviceIndex);
    // Back-end index of the calling thread's slot, 0 when it holds none.
    int CurrentBackend();
    // Device index of the calling thread's slot, -1 when it holds none.
    std::int64_t CurrentDeviceIndex();
    // The data of the calling thread's slot, null when it holds none.
    void* CurrentDeviceData();

    // The folder handed to createContext (as given, no slash removed).
    void SetTempFolder(const std::string& folder);
    std::string TempFolder();

    std::uint64_t SlotCount() const { return slotCount; }
    bool SettingsPending();

    // The device's display name: its back-end name, with " #<k>" when other
    // devices in the list have the same name (k counts them in list order).
    static std::string DeviceDisplayName(int deviceIndex);
    // The GPUDevices text of the device part of a record:
    // "<name>=<use 0|1>,<share>;..." with "\", ";" and "=" in names escaped
    // by a backslash.
    static std::string DeviceSettingsToText(const GPUSettings& settings);
    // Sets useDevice, memorySharePercent and devicesInUse from a GPUDevices
    // text; devices the text does not name are not used and get their
    // default share, as does a share outside 5..100.
    static void DeviceSettingsFromText(const std::string& text, GPUSettings& settings,
                                       const int defaultShares[GPUSettings::MaxDevices]);

private:
    struct GPUSlot {
        TaskID ownerTask = 0;
        GPUContextHandle cachedContext = nullptr;
        GrowingMemoryStack* scratchStack = nullptr;
        void* slotData = nullptr;
    };

    void Start(const GPUBackendFactory factories[GPUBackendCount]);
    void StartBackend(int backend, const GPUBackendFactory& factory, int& listed);
    // The slot the calling thread owns, -1 when none. Under the lock.
    int OwnedSlot() const;
    int DeviceOfSlot(int slot) const { return int(slot % (slotCount / 2)); }
    static int BackendOfDevice(int device) { return device < ActiveGPUSettings.cudaDeviceCount ? 0 : 1; }
    // Destroys every parked context of a slot without an owner; the first
    // failure passes on.
    void DestroyParkedContexts();
    void DestroyParkedContext(GPUSlot& slot, int slotIndex);
    std::uint64_t CachedDeviceBytes(int device) const;

    // Answers CurrentSlotBackendQuery for TheGPUManager.
    static int QuerySlotBackend();

    std::uint64_t slotCount = 0;
    std::uint64_t freeSlots = 0;
    GPUSlot slots[MaxSlots];
    std::int64_t memoryBudget[GPUSettings::MaxDevices];
    DVCriticalSectionChecked lock;
    SlotDataProvider slotDataProvider = nullptr;
    SlotDataRelease slotDataRelease = nullptr;
    GPUSettings pendingSettings;
    int settingsPending = 0;
    std::string tempFolder;
};
