/*
 * Runs element-by-element steps on the calling thread's device. A step returns on an empty count,
 * fetches its target, and then goes through one of two helpers: Launch, which picks between a
 * scalar and a 4-wide kernel by the configuration, or LaunchScalar, for the steps that have one
 * kernel here. The helpers size the launch and call back into the step's lambda with the sizing
 * and the count, so each lambda only lists its kernel's arguments. The choice between kernels also
 * changes the unit of offsets and counts from elements to groups of four.
 */
#include "gpu/steps/GPUElementwiseSteps.h"

#include "gpu/steps/GPULaunchSizing.h"
#include "gpu/steps/GPUStepTarget.h"

namespace {

// Turns an offset counted in elements into one counted in groups of four, as the 4-wide kernels
// take it: 8 becomes 2. The offset has to be a multiple of 4, since the division drops the rest
// and 10 would also give 2.
GPUBufferRef Groups(GPUBufferRef ref)
{
    return GPUBufferRef{ref.handle, ref.offset / 4};
}

// Launches the scalar kernel, or the 4-wide one when the configuration
// selects it: `scalar(grid, block, count)` and `wide(grid, block, groups)`
// receive the refs themselves through their captures.
template <class Scalar, class Wide>
void Launch(const GPUStepTarget& t, std::uint64_t cap, std::int64_t n, Scalar scalar, Wide wide)
{
    // Grid and count both come from the group count on the wide path, so the same cap is applied
    // to groups there and to elements in the other branch.
    if (t.config.elementwiseVector4) {
        const std::int64_t groups = GroupsOfFour(n);
        const GPULaunch l = LinearLaunch(groups, cap);
        wide(l, std::int32_t(groups));
    } else {
        const GPULaunch l = LinearLaunch(n, cap);
        scalar(l, std::int32_t(n));
    }
}

// Takes no notice of elementwiseVector4: offsets and counts stay in elements, so the lambdas pass
// their refs unchanged.
template <class Scalar>
void LaunchScalar(std::uint64_t cap, std::int64_t n, Scalar scalar)
{
    const GPULaunch l = LinearLaunch(n, cap);
    scalar(l, std::int32_t(n));
}

}  // namespace

// The early return leaves the calling step before a target is asked for. t stays declared in the
// step's body, where the lambdas capture it by reference; that holds because the helpers call them
// before returning.
#define DV_STEP_TARGET(name)  \
    if (n <= 0)               \
        return;               \
    const GPUStepTarget t = CurrentGPUStepTarget(name);

// In the LaunchScalar steps with src and dst, the lambda's c is the count; in the other steps the
// count is k, as c often names a buffer there.
void GPUAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n)
{
    DV_STEP_TARGET("GPUAbs")
    LaunchScalar(t.config.absWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t c) { t.kernels.Abs(l.grid, l.block, src, dst, c); });
}

void GPUAdd(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n)
{
    DV_STEP_TARGET("GPUAdd")
    Launch(
        t, t.config.addWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Add(l.grid, l.block, a, b, c, k); },
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Add4(l.grid, l.block, Groups(a), Groups(b), Groups(c), k); });
}

void GPUAddScaled(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n, float x)
{
    DV_STEP_TARGET("GPUAddScaled")
    Launch(
        t, t.config.addScaledWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.AddScaled(l.grid, l.block, a, b, c, x, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            // Only the refs and the count change unit; x is passed as it is to both kernels.
            t.kernels.AddScaled4(l.grid, l.block, Groups(a), Groups(b), Groups(c), x, k);
        });
}

void GPUDivideEps(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n, float eps)
{
    DV_STEP_TARGET("GPUDivideEps")
    Launch(
        t, t.config.divideEpsWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.DivideEps(l.grid, l.block, a, b, c, eps, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            t.kernels.DivideEps4(l.grid, l.block, Groups(a), Groups(b), Groups(c), eps, k);
        });
}

void GPUFill(GPUBufferRef buf, std::int64_t n, float value)
{
    DV_STEP_TARGET("GPUFill")
    Launch(
        t, t.config.fillWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Fill(l.grid, l.block, buf, value, k); },
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Fill4(l.grid, l.block, Groups(buf), value, k); });
}

void GPURsqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n)
{
    DV_STEP_TARGET("GPURsqrtAbs")
    LaunchScalar(t.config.rsqrtAbsWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t c) { t.kernels.RsqrtAbs(l.grid, l.block, src, dst, c); });
}

void GPUScaleOffset(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float scale, float offset)
{
    DV_STEP_TARGET("GPUScaleOffset")
    Launch(
        t, t.config.scaleOffsetWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.ScaleOffset(l.grid, l.block, src, dst, scale, offset, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            // scale comes before offset in both kernels; as both are floats, a swap would compile
            // unnoticed.
            t.kernels.ScaleOffset4(l.grid, l.block, Groups(src), Groups(dst), scale, offset, k);
        });
}

void GPUMultiplyAdd(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, GPUBufferRef d, std::int64_t n)
{
    DV_STEP_TARGET("GPUMultiplyAdd")
    Launch(
        t, t.config.multiplyAddWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.MultiplyAdd(l.grid, l.block, a, b, c, d, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            // All four refs need grouping: one left in elements would point the wide kernel at
            // four times its offset.
            t.kernels.MultiplyAdd4(l.grid, l.block, Groups(a), Groups(b), Groups(c), Groups(d), k);
        });
}

void GPUScale(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float x)
{
    DV_STEP_TARGET("GPUScale")
    Launch(
        t, t.config.scaleWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Scale(l.grid, l.block, src, dst, x, k); },
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Scale4(l.grid, l.block, Groups(src), Groups(dst), x, k); });
}

void GPUMultiply(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n)
{
    DV_STEP_TARGET("GPUMultiply")
    Launch(
        t, t.config.multiplyWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Multiply(l.grid, l.block, a, b, c, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            t.kernels.Multiply4(l.grid, l.block, Groups(a), Groups(b), Groups(c), k);
        });
}

void GPUSqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n)
{
    DV_STEP_TARGET("GPUSqrtAbs")
    LaunchScalar(t.config.sqrtAbsWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t c) { t.kernels.SqrtAbs(l.grid, l.block, src, dst, c); });
}

void GPUScaledSqrtAbs(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float x)
{
    DV_STEP_TARGET("GPUScaledSqrtAbs")
    LaunchScalar(t.config.scaledSqrtAbsWorkGroup, n, [&](const GPULaunch& l, std::int32_t c) {
        t.kernels.ScaledSqrtAbs(l.grid, l.block, src, dst, x, c);
    });
}

void GPUReciprocal(GPUBufferRef src, GPUBufferRef dst, std::int64_t n)
{
    DV_STEP_TARGET("GPUReciprocal")
    LaunchScalar(t.config.reciprocalWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t c) { t.kernels.Reciprocal(l.grid, l.block, src, dst, c); });
}

void GPUScaleOffsetClamp(GPUBufferRef src, GPUBufferRef dst, std::int64_t n, float scale, float offset, float lo,
                         float hi)
{
    DV_STEP_TARGET("GPUScaleOffsetClamp")
    LaunchScalar(t.config.scaleOffsetClampWorkGroup, n, [&](const GPULaunch& l, std::int32_t c) {
        // The argument order is scale, offset, lo, hi, as in the step itself; four floats in a row
        // give the compiler nothing to check.
        t.kernels.ScaleOffsetClamp(l.grid, l.block, src, dst, scale, offset, lo, hi, c);
    });
}

void GPUSquare(GPUBufferRef src, GPUBufferRef dst, std::int64_t n)
{
    DV_STEP_TARGET("GPUSquare")
    LaunchScalar(t.config.squareWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t c) { t.kernels.Square(l.grid, l.block, src, dst, c); });
}

void GPUSubtract(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int64_t n)
{
    DV_STEP_TARGET("GPUSubtract")
    Launch(
        t, t.config.subtractWorkGroup, n,
        [&](const GPULaunch& l, std::int32_t k) { t.kernels.Subtract(l.grid, l.block, a, b, c, k); },
        [&](const GPULaunch& l, std::int32_t k) {
            // The order of a and b matters for a difference, and both lambdas have to keep it.
            t.kernels.Subtract4(l.grid, l.block, Groups(a), Groups(b), Groups(c), k);
        });
}

// n is 32-bit here, unlike in the other steps, and widens without loss when passed to
// LaunchScalar.
void GPUSoftLimit(GPUBufferRef a, GPUBufferRef b, GPUBufferRef c, std::int32_t n, float x)
{
    DV_STEP_TARGET("GPUSoftLimit")
    // The kernel divides |b| by x itself, as the CPU routine does; a
    // reciprocal taken here first would round differently.
    LaunchScalar(t.config.softLimitWorkGroup, n,
                 [&](const GPULaunch& l, std::int32_t k) { t.kernels.SoftLimit(l.grid, l.block, a, b, c, x, k); });
}
