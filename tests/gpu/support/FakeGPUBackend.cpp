/*
 * Imitates a back-end's context rules without a device, using plain numbers as handles. A context
 * is either attached to one thread or parked: createContext attaches a new one, releaseContext
 * parks it, acquireContext attaches a parked one to the calling thread, and destroyContext drops
 * it. One mutex guards both tables and the handle counter, while the counts go to the shared
 * record. Errors are logged and thrown through Fail.
 */
#include "gpu/support/FakeGPUBackend.h"

#include <cstring>

#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPULogText.h"

void FakeGPUBackend::Fail(const char* method, int errorKind, int device)
{
    // Only a native error carries a driver result, here -5; other kinds carry 0.
    const std::uint32_t code = GPUError::MakeCode(device, kind, errorKind, errorKind == gekNativeError ? -5 : 0);
    LogGPUError(code, method, nullptr);
    throw GPUError(code);
}

bool FakeGPUBackend::testDevice(std::uint8_t device, GPULogText& log)
{
    // The regular check runs first, so its log lines appear even for a device scripted to fail.
    return GPUApi::testDevice(device, log) && passes[device];
}

void FakeGPUBackend::getDeviceName(std::uint8_t device, char* name, std::uint8_t)
{
    if (device >= names.size())
        Fail("getDeviceName", gekInvalidDeviceRequested, device);
    // strncpy does not terminate a name that fills the buffer, hence the explicit zero. The
    // caller's buffer must hold GPUDeviceNameSize bytes.
    std::strncpy(name, names[device].c_str(), GPUDeviceNameSize - 1);
    name[GPUDeviceNameSize - 1] = '\0';
}

void FakeGPUBackend::init()
{
    if (failInit)
        Fail("init", gekNoDeviceFound);
}

void FakeGPUBackend::createContext(std::uint8_t device, const char*, std::uint8_t)
{
    if (failCreate)
        Fail("createContext", gekNativeError, device);
    std::lock_guard<std::mutex> hold(lock);
    if (attached.count(CurrentTaskID()) != 0)
        Fail("createContext", gekAlreadyInitialized, device);
    // Handles start from 0x1000, so the first context made before any buffer is 0x1010.
    attached[CurrentTaskID()] = reinterpret_cast<GPUContextHandle>(nextHandle += 0x10);
    ++record->creates;
    // The device list is a plain vector that tests read too, so it needs the record's own lock,
    // taken after the back-end's.
    std::lock_guard<std::mutex> holdRecord(record->lock);
    record->createdOnDevice.push_back(device);
}

void FakeGPUBackend::acquireContext(GPUContextHandle handle)
{
    std::lock_guard<std::mutex> hold(lock);
    if (attached.count(CurrentTaskID()) != 0)
        Fail("acquireContext", gekAlreadyInitialized);
    // Erasing is both check and claim: of two threads asking for the same handle, one gets it and
    // the other fails.
    if (parked.erase(handle) == 0)
        Fail("acquireContext", gekInvalidGPUContext);
    attached[CurrentTaskID()] = handle;
    ++record->acquires;
}

void FakeGPUBackend::destroyContext()
{
    std::lock_guard<std::mutex> hold(lock);
    if (attached.erase(CurrentTaskID()) == 0)
        Fail("destroyContext", gekThreadIsNotInitialized);
    ++record->destroys;
}

void FakeGPUBackend::releaseContext(GPUContextHandle& handle)
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = attached.find(CurrentTaskID());
    if (it == attached.end())
        Fail("releaseContext", gekThreadIsNotInitialized);
    if (failRelease) {
        // The context is lost to the thread as a real failure would leave it.
        attached.erase(it);
        Fail("releaseContext", gekNativeError);
    }
    handle = it->second;
    parked.insert(handle);
    attached.erase(it);
    ++record->releases;
}

GPUDeviceHandle FakeGPUBackend::mallocGPU(std::uint64_t size)
{
    std::lock_guard<std::mutex> hold(lock);
    // Without a context the answer is 0, not an exception.
    if (attached.count(CurrentTaskID()) == 0)
        return 0;
    // No memory is reserved. After a first context at 0x1010, a 16-byte request returns 0x101020.
    nextHandle += 0x100000 + size;
    return nextHandle;
}

void FakeGPUBackend::freeGPU(GPUDeviceHandle)
{
    ++record->frees;
}

GPUContextHandle FakeGPUBackend::AttachedContext()
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = attached.find(CurrentTaskID());
    return it == attached.end() ? nullptr : it->second;
}

GPUBackendFactory FakeFactory(std::function<FakeGPUBackend*()> make)
{
    GPUBackendFactory factory;
    factory.start = [](GPULogText* log) {
        if (log != nullptr)
            log->Append("Fake back-end started.\n");
        return true;
    };
    // The factory keeps its own copy of make. The manager deletes what it returns, so make must
    // hand out a new heap object.
    factory.create = [make]() -> GPUApi* { return make(); };
    return factory;
}
