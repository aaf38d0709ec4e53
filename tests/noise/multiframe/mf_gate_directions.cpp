// The directional test of a frame-difference band gate: a thin straight
// line in the difference whose 3 x 3 energy passes as noise stands out along
// its own direction once the directional energy is held against the
// band's directional noise, so the gate closes on it; without measured
// directional statistics the gate is the plain energy gate.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/multiframe/FrameDifferenceGates.h"
#include "noise/profile/BandStatistics.h"
#include "noise/stages/DirectionSet.h"

namespace {

constexpr int64_t W = 64, H = 64, N = W * H;
constexpr int64_t LineRow = 32;
// 3 x 3 RMS on the line: 2.5 / sqrt(3) = 1.44, under the point (0.75 of
// the threshold 1.6 x 1.4142 = 2.26) where the energy gate starts to close.
constexpr float LineAmplitude = 2.5f;
// Line means average noise down: the directional statistics of a band are
// well under its 3 x 3 threshold.
constexpr float DirectionalNoise = 0.3f;

BandStatistics Statistics(int64_t mode)
{
    BandStatistics s;
    s.Reset();
    for (int i = 0; i < 8; ++i)
        s[i] = 1.0f;
    for (int64_t m = 1; m <= mode; ++m)
        for (int64_t i = 0; i < DirectionSet[m].count; ++i)
            s[BandStatistics::Directional(int(m), 0, int(i))] = DirectionalNoise;
    return s;
}

std::vector<float> Gate(const std::vector<float>& band, const BandStatistics& s, int64_t mode)
{
    const std::vector<float> noise(N, 1.0f);
    std::vector<float> gate(N, -1.0f);
    GrowingMemoryStack stack;
    FrameDifferenceBandGate(band.data(), gate.data(), noise.data(), W, H, 1.0f, 0, s, mode, &stack);
    return gate;
}

std::vector<float> HorizontalLine()
{
    std::vector<float> band(N, 0.0f);
    for (int64_t x = 0; x < W; ++x)
        band[LineRow * W + x] = LineAmplitude;
    return band;
}

}  // namespace

TEST(MfGateDirections, ALineThatPassesAsNoiseIsGatedAlongItsDirection)
{
    const std::vector<float> band = HorizontalLine();
    const std::vector<float> plain = Gate(band, Statistics(0), 0);
    for (float g : plain)
        ASSERT_EQ(g, 1.0f);  // the energy gate alone lets the line through

    for (int64_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const std::vector<float> gate = Gate(band, Statistics(mode), mode);
        for (int64_t x = 16; x < 48; ++x)
            EXPECT_EQ(gate[LineRow * W + x], 0.0f) << x;
        for (int64_t y : {4, 16, 48, 59})
            for (int64_t x = 0; x < W; ++x)
                EXPECT_EQ(gate[y * W + x], 1.0f) << x << ", " << y;
        // The directional test only ever closes the gate further.
        for (int64_t i = 0; i < N; ++i)
            ASSERT_LE(gate[i], plain[i]) << i;
    }
}

TEST(MfGateDirections, NoiseFreeDifferenceKeepsTheGateOpen)
{
    const std::vector<float> zero(N, 0.0f);
    for (int64_t mode : {0, 1, 2})
        for (float g : Gate(zero, Statistics(mode), mode))
            ASSERT_EQ(g, 1.0f) << mode;
}

TEST(MfGateDirections, AnUnmeasuredDirectionFallsBackToTheEnergyGate)
{
    const std::vector<float> band = HorizontalLine();
    const std::vector<float> plain = Gate(band, Statistics(0), 0);
    for (int64_t mode : {1, 2}) {
        BandStatistics s = Statistics(mode);
        s[BandStatistics::Directional(int(mode), 0, int(DirectionSet[mode].count - 1))] = BandStatistics::kNotMeasured;
        EXPECT_EQ(Gate(band, s, mode), plain) << mode;
    }
    // Out-of-range modes are the energy gate too.
    EXPECT_EQ(Gate(band, Statistics(2), 7), plain);
}
