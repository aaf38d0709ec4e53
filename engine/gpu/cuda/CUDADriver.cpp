/*
 * Loads the CUDA driver library at run time and hands out its table of entry points, or null when
 * it cannot be used. One process-wide binding keeps the library, the table and the outcome of the
 * first attempt, all guarded by its lock.
 */
#include "gpu/cuda/CUDADriver.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

struct DriverBinding {
    std::mutex lock;
    std::string path = CUDADriverLibraryName;
    void* library = nullptr;
    bool tried = false;
    bool complete = false;
    CUDADriver calls;
};

DriverBinding& Binding()
{
    static DriverBinding binding;
    return binding;
}

// Binds every entry point; false when any is missing, so that a partial or
// foreign library is never half used.
bool BindAll(void* library, CUDADriver& calls)
{
    bool complete = true;
// The lookup comes before the test, so every member is assigned even after an earlier symbol was
// missing.
#define DOVRIN_CUDA_BIND(member, symbol, params)                                            \
    calls.member = reinterpret_cast<CUresult(*) params>(dlsym(library, #symbol));           \
    complete = complete && calls.member != nullptr;
    DOVRIN_CUDA_DRIVER_CALLS(DOVRIN_CUDA_BIND)
#undef DOVRIN_CUDA_BIND
    return complete;
}

}  // namespace

const CUDADriver* LoadCUDADriver()
{
    DriverBinding& binding = Binding();
    std::lock_guard<std::mutex> hold(binding.lock);
    if (!binding.tried) {
        // Set before the attempt, so a failed load is remembered and later calls return null
        // without searching again.
        binding.tried = true;
        binding.library = dlopen(binding.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (binding.library != nullptr) {
            binding.complete = BindAll(binding.library, binding.calls);
            if (!binding.complete) {
                // Clears the pointers that were found, as they lead into the library about to be
                // closed.
                binding.calls = CUDADriver();
                dlclose(binding.library);
                binding.library = nullptr;
            }
        }
    }
    return binding.complete ? &binding.calls : nullptr;
}

void SetCUDADriverPathForTesting(const char* path)
{
    DriverBinding& binding = Binding();
    std::lock_guard<std::mutex> hold(binding.lock);
    // Tables handed out earlier are this same object, so no caller may still be using one here.
    if (binding.library != nullptr)
        dlclose(binding.library);
    binding.library = nullptr;
    binding.calls = CUDADriver();
    binding.complete = false;
    binding.tried = false;
    binding.path = path != nullptr ? path : CUDADriverLibraryName;
}
