/*
 * Counts the processors open to the caller, starting from the affinity mask. The logical count is
 * the size of that list, while the physical count merges entries that sysfs places on the same
 * core.
 */
#include "platform/Processors.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <utility>

namespace platform {

std::vector<int> AvailableCpus()
{
    std::vector<int> cpus;
    // Machines with more than CPU_SETSIZE processors need a larger mask;
    // grow it until the system accepts it.
    for (int count = CPU_SETSIZE; count <= (1 << 16); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr)
            break;
        std::size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        // A failed call frees this mask and tries one twice as large, up to 65536 processors,
        // before giving up with an empty list.
        if (sched_getaffinity(0, bytes, set) == 0) {
            for (int cpu = 0; cpu < count; ++cpu)
                if (CPU_ISSET_S(cpu, bytes, set))
                    cpus.push_back(cpu);
            CPU_FREE(set);
            return cpus;
        }
        CPU_FREE(set);
    }
    return cpus;
}

std::int64_t LogicalProcessorCount()
{
    std::int64_t count = static_cast<std::int64_t>(AvailableCpus().size());
    if (count > 0)
        return count;
    // Without a mask this falls back to the processors online, which ignores any affinity limit.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 0;
}

namespace {
bool ReadNumber(const std::string& path, long long& value)
{
    std::ifstream in(path);
    // False for a file that cannot be opened as well as for one that does not begin with a number.
    return static_cast<bool>(in >> value);
}
} // namespace

std::int64_t CountPhysicalCores(const std::vector<int>& cpus, const std::string& cpuFolder)
{
    // Core numbers can repeat between packages, so the pair is the key. Two hardware threads that
    // both report (0, 0) count once, while (1, 0) adds another core.
    std::set<std::pair<long long, long long>> cores;
    std::int64_t unknown = 0;
    for (int cpu : cpus) {
        std::string topology = cpuFolder + "/cpu" + std::to_string(cpu) + "/topology/";
        long long package = 0;
        long long core = 0;
        if (ReadNumber(topology + "physical_package_id", package) && ReadNumber(topology + "core_id", core))
            cores.insert({package, core});
        else
            ++unknown;
    }
    return static_cast<std::int64_t>(cores.size()) + unknown;
}

std::int64_t PhysicalProcessorCount()
{
    std::vector<int> cpus = AvailableCpus();
    if (cpus.empty())
        return 0;
    return CountPhysicalCores(cpus, "/sys/devices/system/cpu");
}

} // namespace platform
