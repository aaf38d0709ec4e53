#pragma once

// Shared set-up of the CUDA back-end tests: the engine's loader pointed at
// the fake driver, GPU error reports collected in a text, and helpers to
// run code on another thread and to catch the GPUError it raises.
#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPULogText.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/GPUCUDAApi.h"
#include "tests/gpu/fakecuda/FakeCuda.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CudaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeCudaReset();
        TheGPUAllocationTable.Reset();
        SetCUDADriverPathForTesting(DOVRIN_FAKECUDA_PATH);
        previousDestination = SetGPUErrorDestination(&reports);
    }

    void TearDown() override
    {
        GPUBackends[0].store(nullptr);
        api.reset();
        SetGPUErrorDestination(previousDestination);
        SetCUDADriverPathForTesting(nullptr);
        FakeCudaReset();
    }

    // A started back-end over `devices` fake devices of one capability.
    GPUCUDAApi& Start(int devices, int major = 7, int minor = 5)
    {
        for (int i = 0; i < devices; ++i)
            FakeCudaAddDevice(("Fake GPU " + std::to_string(i)).c_str(), major, minor,
                              (std::uint64_t(4) << 30) + i, (std::uint64_t(3) << 30) + i);
        api = std::make_unique<GPUCUDAApi>();
        api->init();
        // Where the error reports find the device names and driver texts.
        GPUBackends[0].store(api.get());
        return *api;
    }

    std::string Reports() const { return reports.Text(); }

    GPULogText reports;
    GPULogText* previousDestination = nullptr;
    std::unique_ptr<GPUCUDAApi> api;
};

// The GPUError `body` throws; a test failure when it throws none.
inline GPUError CatchGPUError(const std::function<void()>& body)
{
    try {
        body();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError was thrown";
    return GPUError(0u);
}

// Runs `body` on a new thread and waits; a GPUError escaping it fails the
// test.
inline void OnThread(const std::function<void()>& body)
{
    std::thread thread([&] {
        try {
            body();
        } catch (const GPUError& error) {
            ADD_FAILURE() << "GPUError " << std::hex << error.code;
        }
    });
    thread.join();
}

inline void ExpectError(const GPUError& error, int device, int kind, int apiError = 0)
{
    EXPECT_EQ(error.Device(), device);
    EXPECT_EQ(error.Backend(), 0);
    EXPECT_EQ(error.Kind(), kind);
    EXPECT_EQ(error.ApiError(), apiError);
}
