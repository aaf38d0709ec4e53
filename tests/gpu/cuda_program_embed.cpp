// A kernel built by the build's nvcc rule, packed and embedded like the
// engine's CUDA programs: it unpacks to a fat binary whose names the fake
// driver binds, and its PTX was generated without fused multiply-adds.
#include "tests/gpu/fakecuda/CudaProgramFixture.h"
#include "tests/gpu/fakecuda/TestKernelModule.h"

#include "gpu/PackedGPUProgram.h"

#include <cstring>
#include <memory>
#include <string>

// Checks one embedded kernel program in three forms: its packed bytes, the PTX text inside the
// unpacked image, and the symbols a driver finds after loading it. The fixture unpacks the program
// before each test and owns the image that the tests and the registered module point into. Without
// nvcc only the first test does its work, and the fixture skips the others.
extern const PackedGPUProgram DovrinTestKernelProgram;

namespace {

class ProgramEmbed : public CudaProgramFixture {
protected:
    ProgramEmbed() : CudaProgramFixture(DovrinTestKernelProgram) {}
};

// A plain test without the fixture, which would skip it in just the build it is meant for.
TEST(ProgramEmbedWithoutNvcc, ProgramIsEmpty)
{
    if (DOVRIN_HAVE_NVCC)
        GTEST_SKIP() << "this build has CUDA programs";
    EXPECT_EQ(DovrinTestKernelProgram.length, 0u);
}

TEST_F(ProgramEmbed, PackedAsAFatBinaryWithTheBuildsProperties)
{
    ASSERT_NE(image, nullptr);
    // The fat binary header alone takes 16 bytes, so a usable image must be longer.
    ASSERT_GT(size, 16u);
    std::uint32_t magic = 0;
    std::memcpy(&magic, image.get(), 4);
    EXPECT_EQ(magic, 0xBA55ED50u);
    // Read from the packed bytes, not the image: one byte at offset 8, then four bytes holding
    // 0x00400000, which is 4 MiB.
    EXPECT_EQ(DovrinTestKernelProgram.bytes[8], 0x5D);
    std::uint32_t dictionary = 0;
    std::memcpy(&dictionary, DovrinTestKernelProgram.bytes + 9, 4);
    EXPECT_EQ(dictionary, 0x00400000u);
}

TEST_F(ProgramEmbed, PtxHasNoFusedMultiplyAdd)
{
    ASSERT_NE(image, nullptr);
    const std::string text = Text();
    // Must come first: without PTX in the image, the checks below for absent instructions would
    // pass for no reason.
    ASSERT_NE(text.find(".entry dovrinTestMulAdd"), std::string::npos) << "no PTX in the program";
    EXPECT_NE(text.find("mul.rn.f32"), std::string::npos);
    EXPECT_EQ(text.find("fma.rn.f32"), std::string::npos);
    EXPECT_EQ(text.find("rsqrt.approx"), std::string::npos);
    EXPECT_NE(text.find(".target sm_75"), std::string::npos);
}

TEST_F(ProgramEmbed, DriverBindsTheKernelsAndTheConstantTable)
{
    ASSERT_NE(image, nullptr);
    GPUCUDAApi& cuda = Start(1);
    const CUDADriver* cu = cuda.driver();
    ASSERT_NE(cu, nullptr);

    // Through the back-end: a registered module serving the image.
    TestKernelModule<0>::Scope module;
    // Both values must be in place before createContext, which binds the registered module.
    TestKernelModule<0>::image = image.get();
    TestKernelModule<0>::size = size;
    cuda.createContext(0, "", 0);
    EXPECT_EQ(TestKernelModule<0>::binds.load(), 1);
    EXPECT_EQ(FakeCudaLiveModules(), 1);

    // A second load, separate from the back-end's, to query the symbols directly.
    CUmodule loaded = nullptr;
    ASSERT_EQ(cu->ModuleLoadData(&loaded, image.get()), CUDA_SUCCESS);
    CUfunction function = nullptr;
    EXPECT_EQ(cu->ModuleGetFunction(&function, loaded, "dovrinTestMulAdd"), CUDA_SUCCESS);
    EXPECT_NE(function, nullptr);
    EXPECT_EQ(cu->ModuleGetFunction(&function, loaded, "dovrinTestFill"), CUDA_SUCCESS);
    // An unknown name and the name of a data table are both refused as kernels.
    EXPECT_NE(cu->ModuleGetFunction(&function, loaded, "dovrinNoSuchKernel"), CUDA_SUCCESS);
    EXPECT_NE(cu->ModuleGetFunction(&function, loaded, "dovrinTestTable"), CUDA_SUCCESS);
    CUdeviceptr table = 0;
    std::size_t tableBytes = 0;
    ASSERT_EQ(cu->ModuleGetGlobal(&table, &tableBytes, loaded, "dovrinTestTable"), CUDA_SUCCESS);
    EXPECT_EQ(tableBytes, 4112u);
    EXPECT_NE(table, 0u);
    EXPECT_EQ(cu->ModuleUnload(loaded), CUDA_SUCCESS);

    cuda.destroyContext();
    // The direct load was unloaded above and the back-end's module went with its context, so none
    // is left.
    EXPECT_EQ(FakeCudaLiveModules(), 0);
}

}  // namespace
