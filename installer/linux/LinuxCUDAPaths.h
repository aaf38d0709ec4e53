#pragma once

#include <string>
#include <vector>

#include "core/CUDAInstallationPaths.h"

namespace Installer {

class SystemProbe;

// The file the NVIDIA kernel driver shows while its module is loaded.
inline constexpr const char* kNvidiaDriverVersionFile = "/proc/driver/nvidia/version";

// The folders the dynamic linker searches for system libraries: the
// standard ones, then those listed in the *.conf files of `ldConfFolder`.
std::vector<std::string> SystemLibraryFolders(const std::string& ldConfFolder = "/etc/ld.so.conf.d");

// The CUDA check's paths: the driver library "libcuda.so.1" found in the
// library folders (a toolkit's link stubs do not count), and the driver's
// version file.
CUDAInstallationPaths FindLinuxCUDAPaths(const SystemProbe& probe,
                                         const std::vector<std::string>& libraryFolders,
                                         const std::string& driverVersionFile = kNvidiaDriverVersionFile);

} // namespace Installer
