/*
 * Turns packed GPU error codes into report lines and sends them to a chosen log or the general
 * error log. LogGPUError has FormatGPUError build the device and error part, which consults the
 * running back-end for names and driver texts, then adds the method and detail and appends the
 * line under a lock. The back-end table is read afresh for each report, so errors raised before a
 * back-end runs, or after it stops, still get a generic text.
 */
#include "gpu/GPUErrorLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/errors/ErrorLog.h"
#include "gpu/GPUApi.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"

GPULogText GPUCheckLog;

namespace {

// Null means the general error log, which is the state until SetGPUErrorDestination is called.
std::atomic<GPULogText*> errorDestination{nullptr};

// Appends to the check log may come from several threads in principle; the
// manager's constructor is the only writer in practice.
std::mutex& DestinationLock()
{
    // A function-local static is built on first use, so the lock is ready even when an error is
    // logged during static initialisation.
    static std::mutex lock;
    return lock;
}

constexpr std::size_t DetailLength = 50;

// Indexed by the numeric GPUErrorKind, so the order must follow the enum.
const char* const KindNames[GPUErrorKindCount] = {
    "gekSuccess",
    "gekNativeError",
    "gekNotInitialized",
    "gekNoSourceToLoad",
    "gekAlreadyInitialized",
    "gekNoDeviceFound",
    "gekInvalidDeviceRequested",
    "gekKernelNotFound",
    "gekZMustBeOne",
    "gekThreadIsNotInitialized",
    "gekUnknownModule",
    "gekIncorrectSymbolSize",
    "gekUnknownSymbol",
    "gekInvalidGPUContext",
    "gekGetModuleFailed",
    "gekNotSupported",
    "gekInitThreadDataFailed",
    "gekFreePinnedWithoutAlloc",
    "gekOutOfPinnedBuffers",
    "gekCouldNotCreateTempFile",
};

// The device's name as its back-end reports it, or the generic form. Asking
// the back-end may itself fail; the generic form is used then.
std::string DeviceText(int device, int backend)
{
    // Tested before the back-end is asked, since 127 is no real device number.
    if (device == GPUNoDevice)
        return "?";
    GPUApi* api = GPUBackends[backend].load(std::memory_order_acquire);
    if (api != nullptr) {
        try {
            // A number the back-end does not know gets the generic form instead of a name query.
            if (device < int(api->getDeviceCount())) {
                char name[GPUDeviceNameSize] = {};
                api->getDeviceName(std::uint8_t(device), name, 0);
                name[GPUDeviceNameSize - 1] = '\0';
                return name;
            }
        } catch (...) {
            // fall through to the generic form
        }
    }
    char text[64];
    // The number is zero-based here, whereas testDevice prints it plus one: device 0 is "#0" in
    // this text and "#1" in the check report.
    std::snprintf(text, sizeof text, "'%s device #%d'", backend == 0 ? "CUDA" : "OpenCL", device);
    return text;
}

}  // namespace

const char* GPUErrorKindName(int kind)
{
    return kind >= 0 && kind < GPUErrorKindCount ? KindNames[kind] : "?";
}

GPULogText* SetGPUErrorDestination(GPULogText* destination)
{
    return errorDestination.exchange(destination, std::memory_order_acq_rel);
}

void FormatGPUError(std::uint32_t code, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const GPUError error(code);
    const std::string device = DeviceText(error.Device(), error.Backend());
    const char* apiText = nullptr;
    if (error.Kind() == gekNativeError) {
        // Backend() is a single bit of the code, so the index is 0 or 1 and stays within the
        // table.
        GPUApi* api = GPUBackends[error.Backend()].load(std::memory_order_acquire);
        if (api != nullptr)
            apiText = api->getErrorText(std::int16_t(error.ApiError()));
    }
    // A native error whose back-end is not running has no API text and takes the internal form,
    // ending in "gekNativeError (1)"; the driver's result is then not shown. Code 0x97F has device
    // 127 and kind 9, giving "Internal GPU error at ? (127): gekThreadIsNotInitialized (9)".
    if (apiText != nullptr)
        std::snprintf(buffer, size, "GPU error at %s (%d): %s (%d)", device.c_str(), error.Device(), apiText,
                      error.ApiError());
    else
        std::snprintf(buffer, size, "Internal GPU error at %s (%d): %s (%d)", device.c_str(), error.Device(),
                      GPUErrorKindName(error.Kind()), error.Kind());
}

void LogGPUError(std::uint32_t code, const char* method, const char* detail)
{
    try {
        char head[512];
        FormatGPUError(code, head, sizeof head);
        std::string line = head;
        line += " in ";
        line += method != nullptr ? method : "";
        line += "(.)";
        if (detail != nullptr) {
            const std::size_t length = std::strlen(detail);
            // A detail of 60 characters is cut to its first 50 and gets "..." below; one of
            // exactly 50 is shown whole without it.
            std::string shown(detail, length < DetailLength ? length : DetailLength);
            for (char& c : shown)
                if (c == '\n')
                    c = ' ';
            line += " [";
            line += shown;
            if (length > DetailLength)
                line += "...";
            line += "]";
        }
        // Taken only after the text is complete, so the back-end calls made while formatting run
        // without the lock. It keeps lines from concurrent failures from mixing in the log.
        std::lock_guard<std::mutex> hold(DestinationLock());
        GPULogText* destination = errorDestination.load(std::memory_order_acquire);
        if (destination != nullptr) {
            // Only the GPU log needs the line feed added; LogError gets the bare line.
            line += "\n";
            destination->Append(line);
        } else {
            LogError(line.c_str(), nullptr, -1);
        }
    } catch (...) {
        // Reporting never throws for its callers.
    }
}
