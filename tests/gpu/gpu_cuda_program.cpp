// The engine's CUDA filter program as nvcc builds it from the one kernel
// source: every kernel of the table and the three noise-curve areas bind
// through the fake driver, and its PTX uses only correctly rounded
// arithmetic without fused multiply-adds.
#include "tests/gpu/fakecuda/CudaProgramFixture.h"

#include <memory>
#include <string>

#include "gpu/GPUFilterKernels.h"
#include "gpu/GPUKernelInfo.h"
#include "gpu/PackedGPUProgram.h"
#include "gpu/cuda/CUDAKernelSets.h"

namespace {

class CudaFilterProgram : public CudaProgramFixture {
protected:
    CudaFilterProgram() : CudaProgramFixture(CUDAFilterKernelProgram) {}
};

TEST_F(CudaFilterProgram, PtxHoldsEveryKernelWithExactArithmetic)
{
    ASSERT_NE(image, nullptr);
    const std::string text = Text();
    for (const GPUKernelInfo& info : GPUFilterKernelTable)
        EXPECT_NE(text.find(std::string(".entry ") + info.name + "("), std::string::npos) << info.name;
    EXPECT_NE(text.find("div.rn.f32"), std::string::npos);
    EXPECT_NE(text.find("sqrt.rn.f32"), std::string::npos);
    for (const char* banned : {"fma.rn.f32", "rsqrt.approx", "sqrt.approx", "div.approx", "div.full", "ex2.approx"})
        EXPECT_EQ(text.find(banned), std::string::npos) << banned;
}

TEST_F(CudaFilterProgram, FakeDriverBindsAllKernelsAndConstantAreas)
{
    ASSERT_NE(image, nullptr);
    GPUCUDAApi& cuda = Start(1);
    const CUDADriver* cu = cuda.driver();
    ASSERT_NE(cu, nullptr);

    // Through the kernel set: a context binds the whole set at creation.
    RegisterCUDAFilterKernels();
    ASSERT_NO_THROW(cuda.createContext(0, "", 0));
    EXPECT_EQ(CUDAKernelRecordCount(true), 1);
    ASSERT_NE(FilterKernelSets[0], nullptr);
    EXPECT_NE(FilterKernelSets[0]->maxWorkGroupSize(), nullptr);
    std::vector<float> curve(4 * 257, 1.0f);
    EXPECT_NO_THROW(FilterKernelSets[0]->uploadConstants(curve.data(), 2, curve.size() * 4));

    // And name by name, in a module of its own.
    CUmodule module = nullptr;
    ASSERT_EQ(cu->ModuleLoadData(&module, image.get()), CUDA_SUCCESS);
    for (const GPUKernelInfo& info : GPUFilterKernelTable) {
        CUfunction function = nullptr;
        EXPECT_EQ(cu->ModuleGetFunction(&function, module, info.name), CUDA_SUCCESS) << info.name;
        EXPECT_NE(function, nullptr) << info.name;
    }
    for (const char* area : GPUConstantAreaNames) {
        CUdeviceptr address = 0;
        std::size_t bytes = 0;
        EXPECT_EQ(cu->ModuleGetGlobal(&address, &bytes, module, area), CUDA_SUCCESS) << area;
        EXPECT_GE(bytes, 4112u) << area;
    }
    EXPECT_EQ(cu->ModuleUnload(module), CUDA_SUCCESS);

    cuda.destroyContext();
    UnregisterCUDAFilterKernels();
}

}  // namespace
