#pragma once

// A CUDA fixture over one packed program as the build's nvcc rule embeds
// it, unpacked for each test; skipped when the build found no nvcc.
#include "tests/gpu/fakecuda/CudaFixture.h"

#include <cstddef>
#include <memory>
#include <string>

#include "gpu/PackedGPUProgram.h"

class CudaProgramFixture : public CudaFixture {
protected:
    explicit CudaProgramFixture(const PackedGPUProgram& program) : program(program) {}

    void SetUp() override
    {
        CudaFixture::SetUp();
        if (!DOVRIN_HAVE_NVCC)
            GTEST_SKIP() << "nvcc was not found when the build was configured";
        unsigned char* slot = nullptr;
        UnpackGPUProgram(program, slot);
        image.reset(slot);
        size = PackedGPUProgramUnpackedSize(program);
    }

    std::string Text() const { return std::string(reinterpret_cast<const char*>(image.get()), size); }

    const PackedGPUProgram& program;
    std::unique_ptr<unsigned char[]> image;
    std::size_t size = 0;
};
