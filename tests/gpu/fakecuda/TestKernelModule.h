#pragma once

// Kernel-set stand-ins for the CUDA back-end tests: each instance N is one
// registered module whose callbacks count their calls and whose image and
// answers a test sets.
#include "gpu/cuda/CUDAKernelModules.h"

#include <atomic>
#include <cstring>

// An image the fake driver accepts, defining one kernel and one global.
inline const char* FakeModuleImage()
{
    return "FAKECUBIN\nf dovrinTestFill\ng dovrinTestTable 4112\n";
}

template <int N>
struct TestKernelModule {
    static inline const void* image = nullptr;
    static inline std::size_t size = 0;
    static inline bool getAnswer = true;
    static inline bool bindAnswer = true;
    static inline std::atomic<int> binds{0};
    static inline std::atomic<int> releases{0};
    static inline std::atomic<int> attaches{0};
    static inline std::atomic<int> detaches{0};
    static inline std::atomic<CUcontext> lastKey{nullptr};

    static void Reset()
    {
        image = FakeModuleImage();
        size = std::strlen(FakeModuleImage()) + 1;
        getAnswer = true;
        bindAnswer = true;
        binds = releases = attaches = detaches = 0;
        lastKey = nullptr;
    }

    static bool GetModule(const void** out, std::size_t* outSize)
    {
        *out = image;
        *outSize = size;
        return getAnswer;
    }
    static bool BindKernels(int, CUmodule module)
    {
        ++binds;
        return bindAnswer && module != nullptr;
    }
    static void ReleaseThread() { ++releases; }
    static void Attach(CUcontext key)
    {
        ++attaches;
        lastKey = key;
    }
    static void Detach(CUcontext key)
    {
        ++detaches;
        lastKey = key;
    }

    static CUDAKernelModule Entry()
    {
        return CUDAKernelModule{&GetModule, &BindKernels, &ReleaseThread, &Attach, &Detach};
    }
    // Registers a fresh instance for the scope of a test.
    struct Scope {
        Scope()
        {
            Reset();
            RegisterCUDAKernelModule(Entry());
        }
        ~Scope() { UnregisterCUDAKernelModule(Entry()); }
    };
};
