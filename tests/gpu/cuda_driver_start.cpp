// The CUDA driver start-up check against an absent driver, the toolkit's
// stub driver and the scripted fake driver.
#include "gpu/GPULogText.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/InitCUDA.h"
#include "tests/gpu/fakecuda/FakeCuda.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Runs InitCUDA against an absent, a stub and a scripted driver library and compares both its
// result and its log text. The fixture sets the library path and resets the fake driver around
// each test, because both settings outlast a single test. A log begins with the search line, and a
// failure adds its cause and then the advice, which is how the expected strings are put together.
const std::string Advice = "If you use an NVIDIA card, please install the latest CUDA driver from NVIDIA.\n";
const std::string Looking = "Looking for NVIDIA CUDA-capable devices...\n";
// Has to stay below Advice: objects in one source file are initialised in the order they are
// defined.
const std::string LoadFailed = "Failed to load CUDA driver (\"libcuda.so.1\")\n" + Advice;

class CudaDriverStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeCudaReset();
        SetCUDADriverPathForTesting(DOVRIN_FAKECUDA_PATH);
    }
    void TearDown() override
    {
        SetCUDADriverPathForTesting(nullptr);
        FakeCudaReset();
    }
    std::string Run(bool expected)
    {
        GPULogText log;
        EXPECT_EQ(InitCUDA(&log), expected);
        return log.Text();
    }
};

TEST_F(CudaDriverStart, AbsentDriverReportsTheLibraryItLookedFor)
{
    SetCUDADriverPathForTesting("/nonexistent/dovrin/libcuda.so.1");
    // The log names libcuda.so.1 even though another path was tried.
    EXPECT_EQ(Run(false), Looking + LoadFailed);
    // A null log is allowed, and the check still gives its result.
    EXPECT_FALSE(InitCUDA(nullptr));
}

TEST_F(CudaDriverStart, NotLoadedResultCountsAsAbsent)
{
    // The fake library is there, but this result must read as if it were not. The 100 in the next
    // test gives the initialisation message instead.
    FakeCudaSetInitResult(12345678);
    EXPECT_EQ(Run(false), Looking + LoadFailed);
}

TEST_F(CudaDriverStart, FailingInitIsReportedAsSuch)
{
    FakeCudaSetInitResult(100);
    EXPECT_EQ(Run(false), Looking + "Failed to initialize CUDA driver.\n" + Advice);
    // The check must stop at the failed init and not go on to ask for a version.
    EXPECT_EQ(FakeCudaCallCount("cuDriverGetVersion"), 0);
}

TEST_F(CudaDriverStart, ToolkitStubDriverFailsToInitialize)
{
    std::string stub = DOVRIN_CUDA_STUB_DRIVER;
    if (stub.empty() || !std::ifstream(stub).good())
        GTEST_SKIP() << "no CUDA stub driver on this machine";
    SetCUDADriverPathForTesting(stub.c_str());
    EXPECT_EQ(Run(false), Looking + "Failed to initialize CUDA driver.\n" + Advice);
}

TEST_F(CudaDriverStart, DriverVersionIsCheckedAgainstTheToolkit)
{
    const int required = RequiredCUDADriverVersion();
    ASSERT_GE(required, 4000);
    char requiredText[32];
    // Thousands give the major number and tens the minor one, so 13000 becomes 13.0.
    std::snprintf(requiredText, sizeof requiredText, "%d.%d", required / 1000, (required % 100) / 10);

    FakeCudaSetDriverVersion(required);
    EXPECT_EQ(Run(true), Looking + "NVIDIA CUDA initialized successfully.\n");

    FakeCudaSetDriverVersion(required + 10);
    EXPECT_TRUE(InitCUDA(nullptr));

    // One minor step older: 13000 needs 12.9 refused; 12080 prints 12 and 8.
    const int older = required == 13000 ? 12080 : required - 10;
    FakeCudaSetDriverVersion(older);
    char text[256];
    std::snprintf(text, sizeof text,
                  "CUDA driver is too old: installed version %d.%d, required version: %s or higher. \n",
                  older / 1000, (older % 100) / 10, requiredText);
    EXPECT_EQ(Run(false), Looking + text + Advice);
    if (required == 13000) {
        EXPECT_NE(std::string(text).find("installed version 12.8, required version: 13.0 or higher"),
                  std::string::npos);
    }
}

TEST_F(CudaDriverStart, FailingVersionQueryCountsAsTooOld)
{
    // A failed query counts as version 0, which prints as 0.0 and lies below the required version.
    FakeCudaInjectResult("cuDriverGetVersion", 3, 0, -1);
    std::string log = Run(false);
    EXPECT_NE(log.find("installed version 0.0"), std::string::npos) << log;
}

}  // namespace
