#include "EngineStart.h"

#include "RegistryReader.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/GPUStartup.h"
#include "noise/match/ProfileMatcher.h"
#include "platform/Processors.h"

namespace Dovrin {

std::int64_t ThreadCountFromSetting(std::int64_t stored, std::int64_t processors)
{
    std::int64_t count = stored < 1 ? 1 : stored;
    if (processors >= 1 && count > processors)
        count = processors;
    return ClampProcessorCount(count);
}

namespace {

// The preferences' GPU choices applied to the started GPU layer: the
// devices "GPUDevices" names (90 % of their memory unless it says
// otherwise), unused memory freed when a slot is given back, and
// "UseOnlyGPU".
void ApplyGPUPreferences(BaseRegistryReader& reader, std::int64_t processors)
{
    GPUManager* manager = TheGPUManager.load();
    if (ActiveGPUSettings.enabled == 0 || manager == nullptr)
        return;
    GPUSettings settings = ActiveGPUSettings;
    int shares[GPUSettings::MaxDevices];
    for (int& share : shares)
        share = 90;
    GPUManager::DeviceSettingsFromText(reader.ReadString("GPUDevices", ""), settings, shares);
    settings.freeMemoryOnRelease = 1;
    settings.useOnlyGPU = reader.ReadBool("UseOnlyGPU", false) ? 1 : 0;
    manager->ApplySettings(settings, 1);
    // GPU-only runs as many threads as there are processors and lets the
    // filter keep those that hold a device slot. Without a device in use
    // the CPU does the work, so "NumThreads" stays in force.
    if (ActiveGPUSettings.useOnlyGPU != 0 && ActiveGPUSettings.devicesInUse > 0)
        WorkerThreadCount.store(ClampProcessorCount(processors));
}

} // namespace

void StartEngine(BaseRegistryReader& reader)
{
    DetectProcessorCount();
    InitGPU();
    // Auto Match and Smart Profile share one matcher for the whole run; its
    // cache starts empty and is never written back.
    SharedProfileMatcher();
    if (!reader.Open())
        return;
    std::int64_t processors = platform::LogicalProcessorCount();
    if (processors < 1)
        processors = WorkerThreadCount.load();
    const int detected = static_cast<int>(WorkerThreadCount.load());
    const int stored = reader.ReadInt("NumThreads", detected);
    WorkerThreadCount.store(ThreadCountFromSetting(stored, processors));
    ApplyGPUPreferences(reader, processors);
}

void StopEngine()
{
    DoneGPU();
}

} // namespace Dovrin
