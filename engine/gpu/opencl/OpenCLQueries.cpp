/*
 * Reads platform and device information through the bound calls and picks the platform to use.
 * ChooseOpenCLPlatform walks the platforms in the order the library lists them, tests profile and
 * version text, then gathers device traits until OCLDeviceGeneration accepts a device. The list
 * and device text queries go in two steps, first for the size and then for the contents, while
 * platform texts use a fixed buffer.
 */
#include "gpu/opencl/OpenCLQueries.h"

#include "gpu/opencl/OpenCLVersion.h"

namespace {

// Platform texts are read into a buffer of this size.
constexpr std::size_t PlatformTextSize = 1000;
// Device names are kept to this many characters.
constexpr std::size_t DeviceNameLength = 127;

}  // namespace

cl_int QueryPlatformText(const OpenCLFunctions& cl, cl_platform_id platform, cl_platform_info what,
                         std::string& text)
{
    char buffer[PlatformTextSize] = {};
    // One byte is held back for the terminator, so at most 999 bytes are asked for; a longer text
    // makes the query fail with CL_INVALID_VALUE.
    const cl_int result = cl.clGetPlatformInfo(platform, what, sizeof buffer - 1, buffer, nullptr);
    buffer[sizeof buffer - 1] = '\0';
    text = buffer;
    return result;
}

cl_int QueryDeviceText(const OpenCLFunctions& cl, cl_device_id device, cl_device_info what, std::string& text)
{
    size_t length = 0;
    cl_int result = cl.clGetDeviceInfo(device, what, 0, nullptr, &length);
    if (result != CL_SUCCESS)
        return result;
    // The extra zero byte ends the text even if the driver writes no terminator, and keeps the
    // buffer non-empty for a length of 0.
    std::vector<char> buffer(length + 1, '\0');
    result = cl.clGetDeviceInfo(device, what, length, buffer.data(), nullptr);
    text = buffer.data();
    return result;
}

cl_int QueryPlatforms(const OpenCLFunctions& cl, std::vector<cl_platform_id>& platforms)
{
    cl_uint count = 0;
    cl_int result = cl.clGetPlatformIDs(0, nullptr, &count);
    if (result != CL_SUCCESS)
        return result;
    platforms.assign(count, nullptr);
    // A second call with room for 0 entries would be an error in OpenCL, so an empty list returns
    // here.
    if (count == 0)
        return CL_SUCCESS;
    return cl.clGetPlatformIDs(count, platforms.data(), nullptr);
}

cl_int QueryDevices(const OpenCLFunctions& cl, cl_platform_id platform, cl_device_type types,
                    std::vector<cl_device_id>& devices)
{
    devices.clear();
    cl_uint count = 0;
    cl_int result = cl.clGetDeviceIDs(platform, types, 0, nullptr, &count);
    if (result == CL_DEVICE_NOT_FOUND)
        return CL_SUCCESS;
    // Both cases leave the cleared list empty: a failure returns its code, a count of 0 returns
    // CL_SUCCESS.
    if (result != CL_SUCCESS || count == 0)
        return result;
    devices.assign(count, nullptr);
    return cl.clGetDeviceIDs(platform, types, count, devices.data(), nullptr);
}

OCLDeviceTraits QueryDeviceTraits(const OpenCLFunctions& cl, cl_device_id device)
{
    OCLDeviceTraits traits;
    if (QueryDeviceText(cl, device, CL_DEVICE_NAME, traits.name) == CL_SUCCESS &&
        traits.name.size() > DeviceNameLength)
        traits.name.resize(DeviceNameLength);
    std::string version;
    // A text such as "OpenCL 1.2 x" gives 102; one that is not accepted gives 0, as a failed query
    // does.
    if (QueryDeviceText(cl, device, CL_DEVICE_VERSION, version) == CL_SUCCESS)
        traits.versionCode = ParseOpenCLVersion(version.c_str()).Code();
    cl_bool compiler = CL_FALSE;
    if (cl.clGetDeviceInfo(device, CL_DEVICE_COMPILER_AVAILABLE, sizeof compiler, &compiler, nullptr) == CL_SUCCESS)
        traits.compilerAvailable = compiler != CL_FALSE;
    size_t workGroup = 0;
    if (cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof workGroup, &workGroup, nullptr) ==
        CL_SUCCESS)
        traits.maxWorkGroupSize = workGroup;
    std::string extensions;
    if (QueryDeviceText(cl, device, CL_DEVICE_EXTENSIONS, extensions) == CL_SUCCESS)
        traits.byteAddressableStore = extensions.find("cl_khr_byte_addressable_store") != std::string::npos;
    return traits;
}

OCLPlatformVerdict ChooseOpenCLPlatform(const OpenCLFunctions& cl, cl_device_type types, cl_platform_id& chosen)
{
    chosen = nullptr;
    std::vector<cl_platform_id> platforms;
    if (QueryPlatforms(cl, platforms) != CL_SUCCESS || platforms.empty())
        return OCLPlatformVerdict::NoPlatform;
    bool anyPassed = false;
    for (cl_platform_id platform : platforms) {
        std::string profile;
        if (QueryPlatformText(cl, platform, CL_PLATFORM_PROFILE, profile) != CL_SUCCESS || profile != "FULL_PROFILE")
            continue;
        std::string versionText;
        if (QueryPlatformText(cl, platform, CL_PLATFORM_VERSION, versionText) != CL_SUCCESS)
            continue;
        const OpenCLVersion version = ParseOpenCLVersion(versionText.c_str());
        if (!version.accepted || version.major < 1)
            continue;
        // Set before the devices are asked for, so a platform whose device query fails counts
        // towards NoDevice, not Refused.
        anyPassed = true;
        std::vector<cl_device_id> devices;
        if (QueryDevices(cl, platform, types, devices) != CL_SUCCESS)
            continue;
        for (cl_device_id device : devices) {
            // One accepted device is enough; only its platform is handed back, so a caller that
            // wants the device lists them again.
            if (OCLDeviceGeneration(QueryDeviceTraits(cl, device)) != 0) {
                chosen = platform;
                return OCLPlatformVerdict::Chosen;
            }
        }
    }
    return anyPassed ? OCLPlatformVerdict::NoDevice : OCLPlatformVerdict::Refused;
}
