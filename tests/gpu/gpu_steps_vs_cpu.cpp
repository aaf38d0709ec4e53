// Every GPU filter step against the CPU routine it stands in for, on PoCL:
// the tiles of one image may be filtered on either path, so the results
// must be the same bits (the line means, whose sums run in another order,
// within 1e-5 relative).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/PixelOps.h"
#include "core/simd/SimdArray.h"
#include "gpu/GPUFilterKernels.h"
#include "gpu/steps/GPUColourSteps.h"
#include "gpu/steps/GPUDirectionSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "gpu/support/GPUStepRig.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"

namespace {

using namespace GPUStepRig;

// Lengths that leave remainders of 0, 1 and 3 after groups of four, and that sit just below, at
// and just above 256.
const std::int64_t Counts[] = {1, 7, 255, 256, 257, 1000};
struct PlaneSize {
    std::int64_t w, h;
};
// An odd width, a width divisible by four, and one column more than that.
const PlaneSize Planes[] = {{97, 50}, {256, 256}, {257, 256}};

// Elements of a ref start this many floats into their buffer, so that the
// kernels' offsets are exercised (a multiple of 4 for the 4-wide kernels).
constexpr std::int64_t Lead = 8;

// A fixed seed repeats the same data from run to run. Other standard libraries may map the
// generator's output to different floats, but both paths get the same array, so the comparison
// still holds.
std::vector<float> Random(std::int64_t n, float lo, float hi, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = d(gen);
    return v;
}

// Copying the bytes is the defined way to read a float's representation, and unlike == it tells -0
// from +0.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Equal bits, any NaN equal to any NaN.
::testing::AssertionResult SameBits(const std::vector<float>& gpu, const std::vector<float>& cpu)
{
    // Checked first, because the loop below indexes both vectors up to the GPU's size.
    if (gpu.size() != cpu.size())
        return ::testing::AssertionFailure() << "sizes " << gpu.size() << " and " << cpu.size();
    for (std::size_t i = 0; i < gpu.size(); ++i) {
        // The payload and sign of a NaN are left out of the promise; whether an element is NaN at
        // all is not, because a NaN on one side alone goes on to the bit comparison and fails.
        if (std::isnan(gpu[i]) && std::isnan(cpu[i]))
            continue;
        if (Bits(gpu[i]) != Bits(cpu[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": GPU " << gpu[i] << " (0x" << std::hex << Bits(gpu[i]) << "), CPU "
                   << cpu[i] << " (0x" << Bits(cpu[i]) << ")";
    }
    return ::testing::AssertionSuccess();
}

// Relative to the samples' scale (0..255): the CPU's running sums carry
// rounding errors of the sums' size whatever the mean comes out as.
::testing::AssertionResult WithinRelative(const std::vector<float>& gpu, const std::vector<float>& cpu, float rel)
{
    // The CPU vector must be at least as long as the GPU's; unlike SameBits, this helper doesn't
    // compare the sizes.
    for (std::size_t i = 0; i < gpu.size(); ++i) {
        // The floor of 255 makes the tolerance at least 255 * 1e-5 = 0.00255 for the 1e-5 used
        // below, so means near zero are not held to a tighter bound than the sums allow.
        const float scale = std::max(std::fabs(cpu[i]), 255.0f);
        // Written as a negated <= so that a NaN difference, which fails any comparison, counts as
        // a failure.
        if (!(std::fabs(gpu[i] - cpu[i]) <= rel * scale))
            return ::testing::AssertionFailure() << "element " << i << ": GPU " << gpu[i] << ", CPU " << cpu[i];
    }
    return ::testing::AssertionSuccess();
}

// A float array on the device, Lead floats into its buffer.
GPUBufferRef Put(const std::vector<float>& values)
{
    // Sizes here are in bytes: seven floats need (7 + 8 + 4) * 4 = 76, with Lead floats in front
    // and four spare ones behind. The ref that is returned counts its offset in floats.
    const GPUDeviceHandle h = Alloc((values.size() + Lead + 4) * 4);
    Api().memcpyHtoD(values.data(), h, values.size() * 4, Lead * 4);
    return GPUBufferRef{h, Lead};
}

// An output array filled with -7, so that an element which a step leaves out stands out against
// the CPU's result.
GPUBufferRef Space(std::int64_t n)
{
    return Put(std::vector<float>(static_cast<std::size_t>(n), -7.0f));
}

std::vector<float> Get(GPUBufferRef ref, std::int64_t n)
{
    return Download<float>(ref.handle, static_cast<std::size_t>(n), static_cast<std::size_t>(ref.offset));
}

template <class T>
GPUBufferRef PutAny(const std::vector<T>& values)
{
    // Lead counts elements of T, so the values start 8 bytes in for bytes and 32 bytes in for
    // 32-bit integers. The ref's offset stays in elements for either type.
    const GPUDeviceHandle h = Alloc((values.size() + Lead + 4) * sizeof(T));
    Api().memcpyHtoD(values.data(), h, values.size() * sizeof(T), Lead * sizeof(T));
    return GPUBufferRef{h, Lead};
}

// T must be the type that the buffer was filled with, since both the count and the offset are
// scaled by its size.
template <class T>
std::vector<T> GetAny(GPUBufferRef ref, std::int64_t n)
{
    return Download<T>(ref.handle, static_cast<std::size_t>(n), static_cast<std::size_t>(ref.offset));
}

// Tests change Config() and go on allocating; this fixture puts the configuration back and frees
// whatever the loops have not freed themselves. A test is skipped when no device is found, and
// TearDown runs even then.
class GPUStepsVsCPU : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
    }
    void TearDown() override
    {
        RestoreConfig();
        FreeAll();
    }
};

// One elementwise step: its GPU call and its CPU routine over the same
// arrays (a, b, c: inputs; out written).
struct Elementwise {
    const char* name;
    // The signature has room for three inputs so that all steps fit one table; a step with fewer
    // ignores the rest.
    std::function<void(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, GPUBufferRef out, std::int64_t n)> gpu;
    std::function<void(const float* a, const float* b, const float* c, float* out, std::int64_t n)> cpu;
};

// Built once, on the first call. The two functions of an entry must use the same constants, such
// as 0.37f in AddScaled: changing one alone makes the test compare two different calculations.
const std::vector<Elementwise>& ElementwiseTable()
{
    static const std::vector<Elementwise> table = {
        {"Abs", [](auto a, auto, auto, auto o, auto n) { GPUAbs(a, o, n); },
         [](auto a, auto, auto, auto o, auto n) { AbsArray(a, o, n); }},
        {"Add", [](auto a, auto b, auto, auto o, auto n) { GPUAdd(a, b, o, n); },
         [](auto a, auto b, auto, auto o, auto n) { AddArrays(a, b, o, n); }},
        {"AddScaled", [](auto a, auto b, auto, auto o, auto n) { GPUAddScaled(a, b, o, n, 0.37f); },
         [](auto a, auto b, auto, auto o, auto n) { AddScaledArray(a, b, o, n, 0.37f); }},
        {"DivideEps", [](auto a, auto b, auto, auto o, auto n) { GPUDivideEps(a, b, o, n, 0.0001f); },
         [](auto a, auto b, auto, auto o, auto n) { DivideByOffsetArray(a, b, o, n, 0.0001f); }},
        {"DivideEps0", [](auto a, auto b, auto, auto o, auto n) { GPUDivideEps(a, b, o, n, 0.0f); },
         [](auto a, auto b, auto, auto o, auto n) { DivideByOffsetArray(a, b, o, n, 0.0f); }},
        {"Fill", [](auto, auto, auto, auto o, auto n) { GPUFill(o, n, 1.0f); },
         [](auto, auto, auto, auto o, auto n) {
             // A plain loop stands in for the CPU side here; the inputs play no part.
             for (std::int64_t i = 0; i < n; ++i)
                 o[i] = 1.0f;
         }},
        {"RsqrtAbs", [](auto a, auto, auto, auto o, auto n) { GPURsqrtAbs(a, o, n); },
         [](auto a, auto, auto, auto o, auto n) { RsqrtAbsArray(a, o, n); }},
        {"ScaleOffset", [](auto a, auto, auto, auto o, auto n) { GPUScaleOffset(a, o, n, 1.50561786f, -0.50561786f); },
         [](auto a, auto, auto, auto o, auto n) { AffineArray(a, o, n, 1.50561786f, -0.50561786f); }},
        {"MultiplyAdd", [](auto a, auto b, auto c, auto o, auto n) { GPUMultiplyAdd(a, b, c, o, n); },
         [](auto a, auto b, auto c, auto o, auto n) { MultiplyAddArrays(a, b, c, o, n); }},
        {"Scale", [](auto a, auto, auto, auto o, auto n) { GPUScale(a, o, n, 0.3f); },
         [](auto a, auto, auto, auto o, auto n) { ScaleArray(a, o, n, 0.3f); }},
        {"Multiply", [](auto a, auto b, auto, auto o, auto n) { GPUMultiply(a, b, o, n); },
         [](auto a, auto b, auto, auto o, auto n) { MultiplyArrays(a, b, o, n); }},
        {"SqrtAbs", [](auto a, auto, auto, auto o, auto n) { GPUSqrtAbs(a, o, n); },
         [](auto a, auto, auto, auto o, auto n) { SqrtAbsArray(a, o, n); }},
        {"ScaledSqrtAbs", [](auto a, auto, auto, auto o, auto n) { GPUScaledSqrtAbs(a, o, n, 1.7f); },
         [](auto a, auto, auto, auto o, auto n) { ScaledSqrtAbsArray(a, o, n, 1.7f); }},
        {"Reciprocal", [](auto a, auto, auto, auto o, auto n) { GPUReciprocal(a, o, n); },
         [](auto a, auto, auto, auto o, auto n) { ReciprocalArray(a, o, n); }},
        {"ScaleOffsetClamp",
         [](auto a, auto, auto, auto o, auto n) { GPUScaleOffsetClamp(a, o, n, -2.0f, 2.5f, 0.0f, 1.0f); },
         [](auto a, auto, auto, auto o, auto n) { AffineClampArray(a, o, n, -2.0f, 2.5f, 0.0f, 1.0f); }},
        {"Square", [](auto a, auto, auto, auto o, auto n) { GPUSquare(a, o, n); },
         [](auto a, auto, auto, auto o, auto n) { SquareArray(a, o, n); }},
        {"Subtract", [](auto a, auto b, auto, auto o, auto n) { GPUSubtract(a, b, o, n); },
         [](auto a, auto b, auto, auto o, auto n) { SubtractArrays(a, b, o, n); }},
        {"SoftLimit", [](auto a, auto b, auto, auto o, auto n) { GPUSoftLimit(a, b, o, std::int32_t(n), 3.3f); },
         [](auto a, auto b, auto, auto o, auto n) { LimitByMagnitude(a, b, o, n, 3.3f); }},
    };
    return table;
}

TEST_F(GPUStepsVsCPU, ElementwiseStepsEqualTheArrayRoutinesBitForBit)
{
    for (const bool wide : {false, true}) {
        // The switch chooses between the scalar and the 4-wide kernels. Both have to match the
        // CPU, so the results can't depend on the setting.
        Config().elementwiseVector4 = wide ? 1 : 0;
        for (const std::int64_t n : Counts) {
            // Values with both signs, some exact zeros (divisions by zero and
            // the limiter's threshold included).
            std::vector<float> a = Random(n, -300.0f, 300.0f, 1), b = Random(n, -12.0f, 12.0f, 2),
                               c = Random(n, -5.0f, 5.0f, 3);
            // Starting at element 0 puts a zero divisor into even the shortest array. With
            // DivideEps0 nothing is added to the divisor, so these elements really divide by zero
            // and the results still have to agree.
            for (std::int64_t i = 0; i < n; i += 5)
                b[std::size_t(i)] = 0.0f;
            // The inputs are uploaded once and shared by the whole table, so a step that wrote to
            // its input would spoil the entries after it.
            const GPUBufferRef ga = Put(a), gb = Put(b), gc = Put(c);
            for (const Elementwise& e : ElementwiseTable()) {
                const GPUBufferRef out = Space(n);
                e.gpu(ga, gb, gc, out, n);
                // The four spare elements are cut off again by the resize, so whatever a routine
                // leaves there doesn't enter the comparison.
                std::vector<float> expected(std::size_t(n) + 4);
                e.cpu(a.data(), b.data(), c.data(), expected.data(), n);
                expected.resize(static_cast<std::size_t>(n));
                EXPECT_TRUE(SameBits(Get(out, n), expected)) << e.name << " n=" << n << " wide=" << wide;
            }
            // Each table entry took an output buffer of its own; freeing them per length keeps the
            // device memory in use bounded by one round.
            FreeAll();
        }
    }
}

TEST_F(GPUStepsVsCPU, ElementwiseStepsRunInPlace)
{
    const std::int64_t n = 257;
    const std::vector<float> a = Random(n, -3, 3, 4), b = Random(n, -3, 3, 5);
    const GPUBufferRef ga = Put(a), gb = Put(b);
    // The output is the first input. The expected values come from the host copy a, which the call
    // leaves alone. A length of 257 leaves one element after the groups of four.
    GPUMultiply(ga, gb, ga, n);
    std::vector<float> expected(n);
    MultiplyArrays(a.data(), b.data(), expected.data(), n);
    EXPECT_TRUE(SameBits(Get(ga, n), expected));
}

// Uploads and undithered downloads convert as the CPU's sample conversion.
TEST_F(GPUStepsVsCPU, SampleConversionsEqualConvertSampleRows)
{
    // The lengths become planes of one row, so short and odd widths are covered next to the full
    // planes.
    std::vector<PlaneSize> shapes;
    for (std::int64_t n : Counts)
        shapes.push_back({n, 1});
    for (const PlaneSize& p : Planes)
        shapes.push_back(p);
    for (const PlaneSize& p : shapes) {
        const std::int64_t n = p.w * p.h;
        std::mt19937 gen{unsigned(n)};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        std::vector<std::uint16_t> words(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            bytes[std::size_t(i)] = std::uint8_t(gen());
            // The first word is the largest 16-bit value, so the top of the range is tested at any
            // length, even a length of 1.
            words[std::size_t(i)] = std::uint16_t(i == 0 ? 65535 : gen());
        }
        // Two bytes per sample are enough for the wider depth, with 16 bytes to spare. The buffer
        // serves the uploads and the downloads in turn.
        const GPUBufferRef staging{Alloc(std::uint64_t(n) * 2 + 16), 0};
        std::vector<std::uint8_t> scratch(std::size_t(n) * 4 + 16);
        for (const ImageBitDepth depth : {BitDepth8, BitDepth16}) {
            const void* src = depth == BitDepth8 ? static_cast<const void*>(bytes.data()) : words.data();
            const GPUBufferRef dst = Space(n);
            // The row pitch is in bytes and equals the width times the sample size, so the rows
            // are packed without gaps. The CPU call below gets the same pitch.
            GPUUploadPlaneAsFloat(src, depth, p.w * SampleBytes[depth], scratch.data(), staging, dst, p.w, p.h);
            std::vector<float> expected(static_cast<std::size_t>(n));
            ConvertSampleRows(src, depth, p.w * SampleBytes[depth], expected.data(), BitDepthFloat, p.w * 4, p.w, p.h);
            EXPECT_TRUE(SameBits(Get(dst, n), expected)) << "upload depth " << depth << " " << p.w << "x" << p.h;
        }
        // Downloads of values across and beyond the range, halves included.
        std::vector<float> values = Random(n, -20.0f, 280.0f, 7);
        // Every third value is moved to a half, such as 12.5, where the result depends on the
        // rounding rule; the two paths must break these ties alike.
        for (std::int64_t i = 0; i < n; i += 3)
            values[std::size_t(i)] = std::floor(values[std::size_t(i)]) + 0.5f;
        // The 4-sample kernels count the source offset in groups of four.
        const GPUBufferRef src = Put(values);
        for (const ImageBitDepth depth : {BitDepth8, BitDepth16}) {
            // Both arrays start as zeros and are compared whole. At 8 bits the samples fill less
            // than half of them, so a write past the last sample on one side shows as a difference
            // too.
            std::vector<std::uint8_t> got(std::size_t(n) * 2 + 8), expected(std::size_t(n) * 2 + 8);
            GPUDownloadPlane(src, staging, 0, got.data(), depth, p.w, p.h, false);
            ConvertSampleRows(values.data(), BitDepthFloat, p.w * 4, expected.data(), depth, p.w * SampleBytes[depth],
                              p.w, p.h);
            EXPECT_EQ(got, expected) << "download depth " << depth << " " << p.w << "x" << p.h;
        }
        FreeAll();
    }
}

TEST_F(GPUStepsVsCPU, HalvingDoublingAndIndexDoublingEqualPlaneResample)
{
    std::vector<PlaneSize> shapes;
    // Two rows are the least that halving can pair.
    for (std::int64_t n : Counts)
        shapes.push_back({n, 2});
    for (const PlaneSize& p : Planes)
        shapes.push_back(p);
    for (const PlaneSize& p : shapes) {
        const std::int64_t n = p.w * p.h;
        const std::vector<float> src = Random(n, 0.0f, 255.0f, unsigned(n + 11));
        const GPUBufferRef gs = Put(src);
        // A single column has no neighbour to pair with and halves to width 0, so halving is left
        // out for it. The doubling below runs for width 1 as well.
        if (p.w >= 2) {
            // Integer division drops an odd last column or row: 97 by 50 gives 48 by 25.
            const std::int64_t half = (p.w / 2) * (p.h / 2);
            const GPUBufferRef gd = Space(half);
            GPUDownsample2x(gs, gd, std::int32_t(p.w), std::int32_t(p.h));
            std::vector<float> expected(static_cast<std::size_t>(half));
            DownsamplePlane2x2(src.data(), expected.data(), p.w, p.h);
            EXPECT_TRUE(SameBits(Get(gd, half), expected)) << "halving " << p.w << "x" << p.h;
        }
        std::vector<std::uint8_t> index(static_cast<std::size_t>(n));
        std::vector<std::int32_t> index32(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            // The pattern stays within 0 to 7 and changes between most neighbours (it starts 0, 7,
            // 6, 6, 5), so a shifted copy shows. The 32-bit array holds the same numbers, which
            // lets one CPU result check both widths.
            index[std::size_t(i)] = std::uint8_t((i * 7 + i / 3) % 8);
            index32[std::size_t(i)] = index[std::size_t(i)];
        }
        const GPUBufferRef gi8 = PutAny(index), gi32 = PutAny(index32);
        // Bit 0 of odd adds a column and bit 1 a row, which covers the four combinations. With odd
        // = 3, a 97 by 50 plane becomes 195 by 101.
        for (int odd = 0; odd < 4; ++odd) {
            const int ow = odd & 1, oh = odd >> 1;
            const std::int64_t dn = (2 * p.w + ow) * (2 * p.h + oh);
            const GPUBufferRef gd = Space(dn);
            GPUUpsample2x(gs, gd, p.w, p.h, ow != 0, oh != 0);
            std::vector<float> expected(static_cast<std::size_t>(dn));
            UpsamplePlane2x(src.data(), expected.data(), p.w, p.h, ow, oh);
            EXPECT_TRUE(SameBits(Get(gd, dn), expected)) << "doubling " << p.w << "x" << p.h << " odd " << odd;

            std::vector<std::uint8_t> expectedIndex(static_cast<std::size_t>(dn));
            UpsampleIndex2x(index.data(), expectedIndex.data(), p.w, p.h, ow, oh);
            // 99 is not among the source indices, so an element that was not written can't pass
            // for a copied one.
            const GPUBufferRef gd8 = PutAny(std::vector<std::uint8_t>(std::size_t(dn), 99));
            GPUUpsampleIndex2x8(gi8, gd8, p.w, p.h, ow != 0, oh != 0);
            EXPECT_EQ(GetAny<std::uint8_t>(gd8, dn), expectedIndex) << p.w << "x" << p.h << " odd " << odd;
            const GPUBufferRef gd32 = PutAny(std::vector<std::int32_t>(std::size_t(dn), 99));
            GPUUpsampleIndex2x32(gi32, gd32, p.w, p.h, ow != 0, oh != 0);
            EXPECT_EQ(GetAny<std::int32_t>(gd32, dn), std::vector<std::int32_t>(expectedIndex.begin(), expectedIndex.end()))
                << p.w << "x" << p.h << " odd " << odd;
        }
        FreeAll();
    }
}

TEST_F(GPUStepsVsCPU, ColourStepsEqualTheColourSpaceRoutines)
{
    for (const std::int64_t n : Counts) {
        const std::vector<float> r = Random(n, 0, 255, 21), g = Random(n, 0, 255, 22), b = Random(n, 0, 255, 23);
        const GPUBufferRef gr = Put(r), gg = Put(g), gb = Put(b);
        // The GPU steps and the CPU routines share one order of arguments, three inputs and then
        // three outputs, so plain function pointers are enough for the table.
        struct Conversion {
            const char* name;
            void (*gpu)(GPUBufferRef, GPUBufferRef, GPUBufferRef, GPUBufferRef, GPUBufferRef, GPUBufferRef, std::int64_t);
            ColourSpaceConversion cpu;
        };
        // The inverses get the same random planes as the forward conversions, not their output.
        // Some results may therefore lie outside 0 to 255, and the paths have to agree there as
        // well.
        const Conversion conversions[] = {
            {"copy", GPUCopyPlanes3, CopyPlanes},
            {"YCrCb", GPURGBToYCrCb, RGB2YCrCb},
            {"YCrCb inverse", GPUYCrCbToRGB, YCrCb2RGB},
            {"symmetric", GPURGBToYCrCbSymmetric, RGB2YCrCbSymmetric},
            {"symmetric inverse", GPUYCrCbSymmetricToRGB, YCrCbSymmetric2RGB},
        };
        for (const Conversion& c : conversions) {
            const GPUBufferRef o0 = Space(n), o1 = Space(n), o2 = Space(n);
            c.gpu(gr, gg, gb, o0, o1, o2, n);
            std::vector<float> e0(static_cast<std::size_t>(n)), e1(static_cast<std::size_t>(n)), e2(static_cast<std::size_t>(n));
            c.cpu(r.data(), g.data(), b.data(), e0.data(), e1.data(), e2.data(), n);
            // Gathered into arrays so that the loop can name the plane that differs.
            const GPUBufferRef outs[3] = {o0, o1, o2};
            const std::vector<float>* expected[3] = {&e0, &e1, &e2};
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(SameBits(Get(outs[k], n), *expected[k])) << c.name << " plane " << k << " n=" << n;
            }
        }
        FreeAll();
    }
}

TEST_F(GPUStepsVsCPU, NoiseMapsEqualTheByteLevelsAndTheCurveMix)
{
    // Three curve tables of 4 rows of 257 values.
    std::vector<float> curves[3];
    for (int j = 0; j < 3; ++j)
        curves[j] = Random(4 * 257, 0.1f, 9.0f, unsigned(40 + j));
    GPUFilterKernels* set = FilterKernelSets[1];
    // Table j goes to slot j, as a block of 4 * 257 floats given in bytes. The tables stay in
    // place for all lengths and rows below.
    for (int j = 0; j < 3; ++j)
        set->uploadConstants(curves[j].data(), j, 4 * 257 * 4);
    // No symmetry in this matrix, so a step that mixed up its rows and columns would give other
    // values.
    const float c[9] = {0.2f, 0.3f, 0.1f, 0.5f, 0.4f, 0.1f, 0.3f, 0.3f, 0.8f};
    for (const std::int64_t n : Counts) {
        std::vector<float> in[3];
        for (int j = 0; j < 3; ++j) {
            in[j] = Random(n, -10.0f, 270.0f, unsigned(50 + j));
            // Element 0 of the three inputs is NaN, plus infinity and minus infinity. FloatToBytes
            // sets the level expected for them, and the step must arrive at the same one. At
            // length 1 these are the whole input.
            in[j][0] = j == 0 ? NAN : (j == 1 ? INFINITY : -INFINITY);
        }
        const GPUBufferRef g0 = Put(in[0]), g1 = Put(in[1]), g2 = Put(in[2]);
        const GPUBufferRef o[3] = {Space(n), Space(n), Space(n)};
        // The row picks one of the four curves in each table by moving the start 257 entries per
        // row; row 3 starts at entry 771.
        for (int row = 0; row < 4; ++row) {
            GPUNoiseLevelMaps(g0, g1, g2, o[0], o[1], o[2], c, row, n);
            std::vector<std::uint8_t> level[3];
            for (int j = 0; j < 3; ++j) {
                level[j].resize(static_cast<std::size_t>(n));
                FloatToBytes(in[j].data(), level[j].data(), n);
            }
            for (int r = 0; r < 3; ++r) {
                std::vector<float> expected(static_cast<std::size_t>(n));
                for (std::int64_t i = 0; i < n; ++i) {
                    // The levels are bytes, so the lookup reaches entries 0 to 255 of a row and
                    // leaves the last of the 257 unread.
                    const float t0 = curves[0][std::size_t(row * 257 + level[0][std::size_t(i)])];
                    const float t1 = curves[1][std::size_t(row * 257 + level[1][std::size_t(i)])];
                    const float t2 = curves[2][std::size_t(row * 257 + level[2][std::size_t(i)])];
                    // Output r uses column r of the matrix: output 0 is 0.2 * t0 + 0.5 * t1 + 0.3
                    // * t2. The order of the additions matters, because grouping them differently
                    // can change the last bit and break the equality.
                    expected[std::size_t(i)] = c[r] * t0 + c[3 + r] * t1 + c[6 + r] * t2;
                }
                EXPECT_TRUE(SameBits(Get(o[r], n), expected)) << "output " << r << " row " << row << " n=" << n;
            }
        }
        FreeAll();
    }
}

TEST_F(GPUStepsVsCPU, DirectionStepsEqualArgMaxGatherAndMerge)
{
    for (const std::int64_t n : Counts) {
        // Planes lie a multiple of four floats apart: 7 pixels take a stride of 8, and 257 take
        // 260. The padding holds random values as well, so a step that mistook it for pixels would
        // be likely to show.
        const std::int64_t stride = (n + 3) & ~std::int64_t(3);
        for (const std::int64_t m : {std::int64_t(4), std::int64_t(8)}) {
            std::vector<float> planes = Random(stride * m, -1.0f, 4.0f, unsigned(n + m));
            // Ties between planes, and pixels whose values are all negative.
            for (std::int64_t i = 0; i < n; i += 4)
                planes[std::size_t(stride + i)] = planes[std::size_t(i)];
            // The last pixel gets -1, -2, -3 and so on over the planes, the case where no value
            // rises above zero. This comes after the ties are set, so it holds for that pixel even
            // when it was one of the tied ones.
            for (std::int64_t k = 0; k < m; ++k)
                planes[std::size_t(k * stride + (n - 1))] = -1.0f - float(k);
            const std::vector<float> weight = Random(n, 0.0f, 0.8f, 77);
            std::vector<std::uint8_t> carried(static_cast<std::size_t>(n));
            // The carried index must name an existing plane, hence the modulo by m. The factor 5
            // shares no divisor with 4 or 8, so the values run through all the planes.
            for (std::int64_t i = 0; i < n; ++i)
                carried[std::size_t(i)] = std::uint8_t((i * 5) % m);

            std::vector<float> maxCpu(static_cast<std::size_t>(n));
            std::vector<std::uint8_t> indexCpu(static_cast<std::size_t>(n));
            // The CPU results are made in the order of the steps: the maximum gives the index, the
            // gather reads by that index, and the merge updates both.
            ArgMaxAcrossPlanes(planes.data(), stride, m, maxCpu.data(), indexCpu.data(), n);
            std::vector<float> gatherCpu(static_cast<std::size_t>(n));
            GatherFromPlanes(planes.data(), stride, indexCpu.data(), gatherCpu.data(), n);
            // The merge works in place, so it gets copies; maxCpu and indexCpu are still needed
            // for the checks made before the GPU merge.
            std::vector<float> mergedMax = maxCpu;
            std::vector<std::uint8_t> mergedIndex = indexCpu, mergedCarried = carried;
            MergeCarriedIndex(planes.data(), stride, m, weight.data(), mergedMax.data(), mergedIndex.data(),
                              mergedCarried.data(), n);

            const GPUBufferRef gp = Put(planes), gw = Put(weight);
            // Here wide means 32-bit indices instead of bytes, not the 4-wide kernels of the
            // elementwise test.
            for (const bool wide : {false, true}) {
                const GPUBufferRef gmax = Space(n);
                const GPUBufferRef gout = Space(n);
                GPUBufferRef gidx, gcar;
                if (!wide) {
                    // 200 names no plane, so a leftover is recognised. The gather uses the index
                    // that the GPU has just found, not the CPU's.
                    gidx = PutAny(std::vector<std::uint8_t>(std::size_t(n), 200));
                    gcar = PutAny(carried);
                    GPUMaxDirection8(gp, gidx, gmax, n, stride, m);
                    EXPECT_EQ(GetAny<std::uint8_t>(gidx, n), indexCpu) << "n=" << n << " m=" << m;
                    GPUGatherByDirection8(gidx, gp, gout, std::int32_t(stride), n);
                } else {
                    gidx = PutAny(std::vector<std::int32_t>(std::size_t(n), 200));
                    gcar = PutAny(std::vector<std::int32_t>(carried.begin(), carried.end()));
                    GPUMaxDirection32(gp, gidx, gmax, n, stride, m);
                    EXPECT_EQ(GetAny<std::int32_t>(gidx, n), std::vector<std::int32_t>(indexCpu.begin(), indexCpu.end()));
                    GPUGatherByDirection32(gidx, gp, gout, std::int32_t(stride), n);
                }
                // These checks have to come before the merge, which overwrites gmax and gidx. The
                // order of the three steps therefore can't be changed.
                EXPECT_TRUE(SameBits(Get(gmax, n), maxCpu)) << "n=" << n << " m=" << m;
                EXPECT_TRUE(SameBits(Get(gout, n), gatherCpu)) << "n=" << n << " m=" << m;
                if (!wide) {
                    GPUMergeCoarseDirection8(gcar, gw, gidx, gmax, gp, stride, n);
                    EXPECT_EQ(GetAny<std::uint8_t>(gidx, n), mergedIndex);
                    // The carried array is an output too: the merge writes the index for the next
                    // round into it.
                    EXPECT_EQ(GetAny<std::uint8_t>(gcar, n), mergedCarried);
                } else {
                    GPUMergeCoarseDirection32(gcar, gw, gidx, gmax, gp, stride, n);
                    EXPECT_EQ(GetAny<std::int32_t>(gidx, n),
                              std::vector<std::int32_t>(mergedIndex.begin(), mergedIndex.end()));
                    EXPECT_EQ(GetAny<std::int32_t>(gcar, n),
                              std::vector<std::int32_t>(mergedCarried.begin(), mergedCarried.end()));
                }
                // gmax is read a second time, now holding the merged maxima.
                EXPECT_TRUE(SameBits(Get(gmax, n), mergedMax)) << "merge n=" << n << " m=" << m;
            }
            FreeAll();
        }
    }
}

// Row, column and line means at every angle of the direction table, radii
// 1 to 4, through both the per-pixel kernel and the line-period kernel.
TEST_F(GPUStepsVsCPU, RunningMeansFollowLineMeanFilter)
{
    const DirectionMode& mode = DirectionSet[2];
    for (const PlaneSize& p : Planes) {
        const std::int64_t n = p.w * p.h;
        const std::vector<float> src = Random(n, 0.0f, 255.0f, unsigned(p.w * 3 + p.h));
        const GPUBufferRef gs = Put(src);
        const GPUBufferRef gd = Space(n);
        for (std::int64_t a = 0; a < mode.count; ++a) {
            // The same float goes to the CPU's Setup and to the GPU step, so both follow the same
            // line through the pixels.
            const float angle = mode.angle[a];
            LineMeanFilter cpu;
            // Setup depends on the plane and the angle but not on the radius, so one filter serves
            // the four radii below.
            cpu.Setup(p.w, p.h, angle);
            for (std::int64_t r = 1; r <= 4; ++r) {
                std::vector<float> expected(static_cast<std::size_t>(n));
                cpu.Apply(src.data(), expected.data(), r);
                for (const int kernel : {54, 55}) {
                    // The largest 64-bit value puts any plane under the limit and selects kernel
                    // 54; 0 selects 55. Both limits are set so that the choice holds at every
                    // radius tested.
                    Config().dirSmallPlanePixels = kernel == 54 ? ~std::uint64_t(0) : 0;
                    Config().dirSmallPlanePixelsR2 = kernel == 54 ? ~std::uint64_t(0) : 0;
                    GPUBoxFilterDirectional(gs, gd, p.w, p.h, r, angle);
                    // The limit is relative and not bit for bit, because the running sums add the
                    // samples in another order than the kernels do.
                    EXPECT_TRUE(WithinRelative(Get(gd, n), expected, 1e-5f))
                        << p.w << "x" << p.h << " angle " << angle << " radius " << r << " kernel " << kernel;
                    // Angles 0 and 1.5707964 (half of pi) are the row and the column means, for
                    // which one round is enough. The break leaves the kernel loop alone, so the
                    // other radii still run. The comparison is exact and relies on the table
                    // holding these very floats.
                    if (angle == 0.0f || angle == 1.5707964f)
                        break;
                }
            }
        }
        FreeAll();
    }
}

// The vertical variants (per pixel, bands, bands of four columns) and the
// horizontal ones (per pixel, widened groups, three taps) agree with the
// CPU whichever the configuration picks.
TEST_F(GPUStepsVsCPU, BoxFilterVariantsAllFollowLineMeanFilter)
{
    for (const PlaneSize& p : Planes) {
        const std::int64_t n = p.w * p.h;
        const std::vector<float> src = Random(n, 0.0f, 255.0f, 99);
        const GPUBufferRef gs = Put(src), gd = Space(n);
        LineMeanFilter rows, columns;
        // Angle 0 averages along rows and half of pi along columns. The two filters are set up
        // once per plane and used for the four radii.
        rows.Setup(p.w, p.h, 0.0f);
        columns.Setup(p.w, p.h, 1.5707964f);
        for (std::int64_t r = 1; r <= 4; ++r) {
            std::vector<float> expectRows(static_cast<std::size_t>(n)), expectColumns(static_cast<std::size_t>(n));
            rows.Apply(src.data(), expectRows.data(), r);
            columns.Apply(src.data(), expectColumns.data(), r);
            for (const std::uint32_t strategy : {0u, 1u, 2u, 3u}) {
                // Both settings get the same number, though the vertical and the horizontal step
                // read their own. Going through 0 to 3 makes the result independent of which
                // variant a device is configured for.
                Config().boxVStrategy = strategy;
                Config().boxHStrategy = strategy;
                GPUBoxFilterV(gs, gd, p.w, p.h, r);
                EXPECT_TRUE(WithinRelative(Get(gd, n), expectColumns, 1e-5f)) << "V " << strategy << " r " << r;
                GPUBoxFilterH(gs, gd, p.w, p.h, r);
                // Kept in a variable because it is compared a second time, bit for bit, in the
                // three-tap case.
                const std::vector<float> got = Get(gd, n);
                EXPECT_TRUE(WithinRelative(got, expectRows, 1e-5f)) << "H " << strategy << " r " << r;
                // The three-tap kernel adds as the CPU's three-tap routine.
                if (r == 1 && strategy == 2 && p.w % 4 == 0) {
                    // Radius 1, strategy 2 and a width divisible by four are needed together, so
                    // among these planes the check is reached for 256 by 256. Adding in the same
                    // order rounds in the same way, which is why equal bits can be asked for here
                    // and not of the other variants.
                    EXPECT_TRUE(SameBits(got, expectRows));
                }
            }
        }
        FreeAll();
    }
}

}  // namespace
