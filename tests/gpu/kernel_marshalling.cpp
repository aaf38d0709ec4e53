// Every typed launcher of both kernel sets delivers its arguments, in order
// and at their widths, to the kernel: on PoCL through a probe program whose
// kernels report what they got, and on the fake CUDA driver, which records
// each launch's parameters.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/GPUAllocationTable.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUError.h"
#include "gpu/GPUErrorLog.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPUTemporalKernels.h"
#include "gpu/cuda/CUDADriver.h"
#include "gpu/cuda/CUDAKernelSets.h"
#include "gpu/cuda/GPUCUDAApi.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/OCLKernelSets.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "tests/gpu/fakecuda/FakeCuda.h"
#include "gpu/support/KernelCalls.h"
#include "gpu/support/KernelProbe.h"

namespace {

// One block of one item in each dimension: every OpenCL probe launch runs a single work-item, so
// its report is written once.
const std::int32_t One[3] = {1, 1, 1};

// Launchers draw their buffers from this pool in argument order, and Check indexes it the same
// way, so the pool must have at least as many buffers as the widest kernel has buffer arguments.
constexpr int PoolSize = 12;
// Must stay at least 256 bytes, because Poison writes 64 words of 4 bytes to the start of each
// buffer.
constexpr std::size_t BufferBytes = 8192;

class OpenCLMarshalling : public ::testing::Test {
protected:
    // The order matters: the probe programs are put in place and both sets registered before
    // createContext, because that call binds the kernels.
    void SetUp() override
    {
        SetOpenCLCPUDevicesAllowed(true);
        SetOCLKernelProgramsForTesting(&filterProbe.program, &temporalProbe.program);
        RegisterOCLFilterKernels();
        RegisterOCLTemporalKernels();
        api = new GPUOCLApi();
        GPUBackends[1] = api;
        ASSERT_NO_THROW(api->init());
        ASSERT_GE(api->getDeviceCount(), 1);
        ASSERT_NO_THROW(api->createContext(0, "", 0));
        for (int i = 0; i < PoolSize; ++i)
            pool.push_back(api->mallocGPU(BufferBytes));
    }

    // Buffers are freed while their context still exists, and GPUBackends[1] is cleared before the
    // object it points to is deleted.
    void TearDown() override
    {
        for (GPUDeviceHandle buffer : pool)
            api->freeGPU(buffer);
        api->destroyContext();
        GPUBackends[1] = nullptr;
        delete api;
        UnregisterOCLFilterKernels();
        UnregisterOCLTemporalKernels();
        // Drops the pointers to the probe programs, which are members and die with the fixture.
        SetOCLKernelProgramsForTesting(nullptr, nullptr);
    }

    // The count is in 32-bit words, hence the factor 4 in the byte length.
    std::vector<std::uint32_t> Read(GPUDeviceHandle buffer, std::size_t count)
    {
        std::vector<std::uint32_t> values(count);
        api->memcpyDtoH(buffer, values.data(), count * 4, 0);
        return values;
    }

    // Marks every pool buffer, so that a kernel that writes nothing shows.
    void Poison()
    {
        // A mark cannot pass for a buffer number, which is at most 11 here.
        const std::vector<std::uint32_t> marks(64, 0xEEEEEEEEu);
        for (GPUDeviceHandle buffer : pool)
            api->memcpyHtoD(marks.data(), buffer, marks.size() * 4, 0);
    }

    // What the probe reported against what the launcher was given.
    void Check(const GPUKernelInfo& info, const KernelArgSource& source)
    {
        SCOPED_TRACE(info.name);
        // Launches are queued, so the kernel has to finish before its buffers are read back.
        api->synchronize();
        // The report in buffer 0 starts with that buffer's own number, 0, and goes on with every
        // non-handle word in argument order. A range followed by an int, with words {pool[0],
        // offset, n}, gives {0, offset, n}.
        std::vector<std::uint32_t> expected = {0u};
        int buffer = 0;
        int word = 0;
        for (int a = 0; a < info.argCount; ++a) {
            const GPUKernelArgKind kind = info.kinds[a];
            // A range (R) uses two words, the handle and then its offset; a plain handle (H) uses
            // one. Both advance the buffer count.
            if (kind == GPUKernelArgKind::R || kind == GPUKernelArgKind::H) {
                // Each buffer was bound where the launcher put it.
                EXPECT_EQ(source.words[word], pool[buffer]);
                // The other buffers hold just their number in word 0. Buffer 0 is compared as a
                // whole at the end.
                if (buffer > 0) {
                    EXPECT_EQ(Read(pool[buffer], 1)[0], std::uint32_t(buffer)) << "buffer " << buffer;
                }
                ++buffer;
                ++word;
                if (kind == GPUKernelArgKind::R)
                    expected.push_back(std::uint32_t(source.words[word++]));
            } else {
                // Integers and floats alike are compared by their low 32 bits, so a float has to
                // arrive bit for bit.
                expected.push_back(std::uint32_t(source.words[word++]));
            }
        }
        // The kinds walked above must use up exactly the table's word count, which ties the two
        // columns of the table together.
        EXPECT_EQ(word, info.wordCount);
        EXPECT_EQ(Read(pool[0], expected.size()), expected);
    }

    // Launches one kernel through its typed launcher and checks what it got.
    template <class Launcher>
    void Probe(const Launcher& launcher, const GPUKernelInfo& info)
    {
        // Has to come before each launch: the previous probe left valid-looking numbers in the
        // same buffers.
        Poison();
        KernelArgSource source(pool, info.number);
        // A launcher that throws is recorded as a failure and the remaining launchers still run;
        // Check is skipped because no report was written.
        try {
            CallLauncher(launcher, source, One, One);
        } catch (const GPUError& error) {
            ADD_FAILURE() << info.name << " threw " << std::hex << error.code;
            return;
        }
        Check(info, source);
    }

    // Members rather than locals of SetUp, so that the packed programs stay valid from
    // registration until TearDown.
    PackedProbe filterProbe{OpenCLProbeSource(GPUFilterKernelTable, GPUFilterKernelCount, true), false};
    PackedProbe temporalProbe{OpenCLProbeSource(GPUTemporalKernelTable, GPUTemporalKernelCount, false), false};
    GPUOCLApi* api = nullptr;
    std::vector<GPUDeviceHandle> pool;
};

TEST_F(OpenCLMarshalling, EveryFilterLauncherDeliversItsArgumentsInOrder)
{
    GPUFilterKernels* set = FilterKernelSets[1];
    ASSERT_NE(set, nullptr);
    int launched = 0;
// Expands once per row of the kernel list. The row's number picks the table entry and its Launcher
// picks the member called, so a row that pairs the wrong two shows up as a wrong report.
#define DOVRIN_PROBE_CALL(number, Launcher, name, ...) \
    Probe(set->Launcher, GPUFilterKernelTable[number]);  \
    ++launched;
    DOVRIN_FILTER_KERNELS(DOVRIN_PROBE_CALL)
#undef DOVRIN_PROBE_CALL
    EXPECT_EQ(launched, 62);
}

TEST_F(OpenCLMarshalling, EveryTemporalLauncherDeliversItsArgumentsInOrder)
{
    GPUTemporalKernels* set = TemporalKernelSets[1];
    ASSERT_NE(set, nullptr);
    // Counts the rows expanded, so that a kernel dropped from the list fails the test instead of
    // going unprobed.
    int launched = 0;
#define DOVRIN_PROBE_CALL(number, Launcher, name, ...) \
    Probe(set->Launcher, GPUTemporalKernelTable[number]); \
    ++launched;
    DOVRIN_TEMPORAL_KERNELS(DOVRIN_PROBE_CALL)
#undef DOVRIN_PROBE_CALL
    EXPECT_EQ(launched, 18);
}

// The noise-level kernel gets its three area buffers after its own 23
// arguments: 26 in all.
TEST_F(OpenCLMarshalling, NoiseLevelKernelTakesTheThreeAreasAsArgumentsTwentyThreeToTwentyFive)
{
    std::vector<cl_uint> indexes;
    // Static, like `real` below, because a lambda converts to a plain function pointer only when
    // it captures nothing.
    static std::vector<cl_uint>* seen;
    seen = &indexes;
    static decltype(OpenCLFunctions::clSetKernelArg) real;
    OpenCLFunctions* cl = LoadOpenCL();
    real = cl->clSetKernelArg;
    cl->clSetKernelArg = [](cl_kernel kernel, cl_uint index, size_t size, const void* value) {
        seen->push_back(index);
        return real(kernel, index, size, value);
    };
    KernelArgSource source(pool, 15);
    CallLauncher(FilterKernelSets[1]->NoiseLevelMaps, source, One, One);
    // Put back before the assertions, since a fatal one returns from the test at once and would
    // leave the hook in the shared function table.
    cl->clSetKernelArg = real;
    ASSERT_EQ(indexes.size(), 26u);
    // Each index is set once and in rising order, with no gap between the launcher's own arguments
    // and the areas.
    for (cl_uint i = 0; i < 26; ++i)
        EXPECT_EQ(indexes[i], i);
    // The table counts just the words the launcher is given; the three areas are added on top of
    // them.
    EXPECT_EQ(GPUFilterKernelTable[15].wordCount, 23);
}

class CudaMarshalling : public ::testing::Test {
protected:
    // The driver path and the device must be in place before init, and the images and sets before
    // createContext. Errors go to `reports`, so that the test can check that there were none.
    void SetUp() override
    {
        FakeCudaReset();
        TheGPUAllocationTable.Reset();
        SetCUDADriverPathForTesting(DOVRIN_FAKECUDA_PATH);
        previous = SetGPUErrorDestination(&reports);
        FakeCudaAddDevice("Fake GPU 0", 7, 5, std::uint64_t(4) << 30, std::uint64_t(3) << 30);
        SetCUDAKernelProgramsForTesting(&filterImage.program, &temporalImage.program);
        RegisterCUDAFilterKernels();
        RegisterCUDATemporalKernels();
        api = new GPUCUDAApi();
        api->init();
        GPUBackends[0] = api;
        ASSERT_NO_THROW(api->createContext(0, "", 0));
        // Made-up addresses, the first being 0x7F0000100000; nothing is allocated because the fake
        // driver records parameters without running a kernel. All lie above 4 GiB, so a handle cut
        // to 32 bits would show.
        for (int i = 0; i < PoolSize; ++i)
            pool.push_back(0x7F0000000000ull + 0x100000ull * std::uint64_t(i + 1));
    }

    void TearDown() override
    {
        api->destroyContext();
        GPUBackends[0] = nullptr;
        delete api;
        UnregisterCUDAFilterKernels();
        UnregisterCUDATemporalKernels();
        SetCUDAKernelProgramsForTesting(nullptr, nullptr);
        // `reports` dies with the fixture, so the earlier destination is put back.
        SetGPUErrorDestination(previous);
        SetCUDADriverPathForTesting(nullptr);
        FakeCudaReset();
    }

    template <class Launcher>
    void Probe(const Launcher& launcher, const GPUKernelInfo& info, const std::int32_t* grid, const std::int32_t* block)
    {
        KernelArgSource source(pool, info.number);
        try {
            CallLauncher(launcher, source, grid, block);
        } catch (const GPUError& error) {
            ADD_FAILURE() << info.name << " threw " << std::hex << error.code;
            return;
        }
        Check(info, source, grid, block);
    }

    void Check(const GPUKernelInfo& info, const KernelArgSource& source, const std::int32_t* grid,
               const std::int32_t* block)
    {
        SCOPED_TRACE(info.name);
        // 32 is the room offered to the fake driver; the vector is cut to the real count below so
        // that it can be compared whole.
        std::vector<std::uint64_t> got(32);
        unsigned g[3];
        unsigned b[3];
        const int count = FakeCudaLastLaunch(info.name, got.data(), int(got.size()), g, b);
        // Fatal, so the resize below runs only with a count that equals the table's.
        ASSERT_EQ(count, info.wordCount);
        got.resize(std::size_t(count));
        // Compares full 64-bit words, unlike the OpenCL check, which reads scalars back as 32
        // bits.
        EXPECT_EQ(got, source.words);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(g[d], unsigned(grid[d]));
            EXPECT_EQ(b[d], unsigned(block[d]));
        }
    }

    PackedProbe filterImage{FakeCudaImage(GPUFilterKernelTable, GPUFilterKernelCount, true), true};
    PackedProbe temporalImage{FakeCudaImage(GPUTemporalKernelTable, GPUTemporalKernelCount, false), true};
    GPUCUDAApi* api = nullptr;
    GPULogText reports;
    GPULogText* previous = nullptr;
    std::vector<GPUDeviceHandle> pool;
};

TEST_F(CudaMarshalling, EveryLauncherPassesItsArgumentsAndGeometryToTheDriver)
{
    // Grid and block differ in their first two dimensions, so swapping the two, or their axes, is
    // noticed.
    const std::int32_t grid[3] = {7, 3, 1};
    const std::int32_t block[3] = {64, 2, 1};
    int launched = 0;
// The two adapters below supply the table and the set and drop the row's remaining columns, so
// both kernel lists can share this body and one counter: 62 + 18 = 80.
#define DOVRIN_CUDA_CALL(table, set, number, Launcher) \
    Probe(set->Launcher, table[number], grid, block);      \
    ++launched;
#define DOVRIN_CUDA_FILTER(number, Launcher, name, ...) \
    DOVRIN_CUDA_CALL(GPUFilterKernelTable, FilterKernelSets[0], number, Launcher)
#define DOVRIN_CUDA_TEMPORAL(number, Launcher, name, ...) \
    DOVRIN_CUDA_CALL(GPUTemporalKernelTable, TemporalKernelSets[0], number, Launcher)
    DOVRIN_FILTER_KERNELS(DOVRIN_CUDA_FILTER)
    DOVRIN_TEMPORAL_KERNELS(DOVRIN_CUDA_TEMPORAL)
#undef DOVRIN_CUDA_FILTER
#undef DOVRIN_CUDA_TEMPORAL
#undef DOVRIN_CUDA_CALL
    EXPECT_EQ(launched, 80);
    // The noise-level kernel has no area arguments under CUDA.
    EXPECT_EQ(GPUFilterKernelTable[15].wordCount, 23);
    // A launcher may not leave an error report behind even when it does not throw.
    EXPECT_EQ(reports.Text(), "");
}

}  // namespace
