#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The logical processors this process may run on (its affinity mask), in
// ascending order; empty when the system does not say.
std::vector<int> AvailableCpus();

// How many logical processors the process may use; 0 when unknown.
std::int64_t LogicalProcessorCount();

// How many physical cores the process may use: the distinct
// (package, core) pairs of its logical processors; 0 when unknown.
std::int64_t PhysicalProcessorCount();

// The counting step of PhysicalProcessorCount on a given sysfs cpu folder
// (normally "/sys/devices/system/cpu"): for each cpu N, reads
// cpuN/topology/physical_package_id and cpuN/topology/core_id. A cpu whose
// topology cannot be read counts as a core of its own. 0 for an empty list.
std::int64_t CountPhysicalCores(const std::vector<int>& cpus, const std::string& cpuFolder);

} // namespace platform
