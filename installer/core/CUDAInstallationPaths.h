#pragma once

#include <string>

namespace Installer {

// Where the CUDA check looks: the driver library, and the part of the driver
// that must be there whenever the library is (on Linux the kernel driver's
// version file, which exists only while the driver's module is loaded).
struct CUDAInstallationPaths {
    std::string driverLibrary;
    std::string framework;
};

} // namespace Installer
