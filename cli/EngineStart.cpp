#include "EngineStart.h"

#include "RegistryReader.h"
#include "core/ProcessorCount.h"
#include "noise/ProfileMatcher.h"
#include "platform/Processors.h"

namespace Dovrin {

std::int64_t ThreadCountFromSetting(std::int64_t stored, std::int64_t processors)
{
    std::int64_t count = stored < 1 ? 1 : stored;
    if (processors >= 1 && count > processors)
        count = processors;
    return ClampProcessorCount(count);
}

void StartEngine(BaseRegistryReader& reader)
{
    DetectProcessorCount();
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
}

} // namespace Dovrin
