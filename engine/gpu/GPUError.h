#pragma once

#include <cstdint>

// What failed in a GPU operation. The names double as the texts that the
// log prints for internal errors (GPUErrorKindName).
enum GPUErrorKind : std::uint8_t {
    gekSuccess = 0,
    gekNativeError = 1,            // a driver or framework call failed; the API field holds its result
    gekNotInitialized = 2,
    gekNoSourceToLoad = 3,
    gekAlreadyInitialized = 4,
    gekNoDeviceFound = 5,
    gekInvalidDeviceRequested = 6,
    gekKernelNotFound = 7,
    gekZMustBeOne = 8,
    gekThreadIsNotInitialized = 9,
    gekUnknownModule = 10,
    gekIncorrectSymbolSize = 11,
    gekUnknownSymbol = 12,
    gekInvalidGPUContext = 13,
    gekGetModuleFailed = 14,
    gekNotSupported = 15,
    gekInitThreadDataFailed = 16,
    gekFreePinnedWithoutAlloc = 17,
    gekOutOfPinnedBuffers = 18,
    gekCouldNotCreateTempFile = 19,
};

constexpr int GPUErrorKindCount = 20;

// Device number that stands for "no particular device".
constexpr int GPUNoDevice = 127;

// The text of a kind ("gekNotSupported"); "?" outside the table.
const char* GPUErrorKindName(int kind);

// The failure of a GPU operation as one 32-bit code:
//   bits 0-6   device number within its back-end (127 = none)
//   bit 7      back-end (0 CUDA, 1 OpenCL)
//   bits 8-15  GPUErrorKind
//   bits 16-31 the driver's or framework's result (signed 16-bit) for
//              gekNativeError, else 0
// Thrown by value after the failing operation has logged it (LogGPUError);
// caught where the engine goes on with the CPU path.
class GPUError {
public:
    explicit GPUError(std::uint32_t code) : code(code) {}
    GPUError(int device, int backend, int kind, int apiError = 0) : code(MakeCode(device, backend, kind, apiError)) {}

    static std::uint32_t MakeCode(int device, int backend, int kind, int apiError = 0)
    {
        const std::uint32_t d = (device < 0 || device > GPUNoDevice) ? GPUNoDevice : std::uint32_t(device);
        const std::uint32_t b = backend == 1 ? 0x80u : 0u;
        const std::uint32_t k = std::uint32_t(kind) & 0xFFu;
        const std::uint32_t api = kind == gekNativeError ? (std::uint32_t(apiError) & 0xFFFFu) : 0u;
        return d | b | (k << 8) | (api << 16);
    }

    int Device() const { return int(code & 0x7Fu); }
    int Backend() const { return int((code >> 7) & 1u); }
    int Kind() const { return int((code >> 8) & 0xFFu); }
    int ApiError() const { return int(std::int16_t(std::uint16_t(code >> 16))); }

    std::uint32_t code;
};
