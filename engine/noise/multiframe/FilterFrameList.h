#pragma once
// The multi-frame filter driver: aligns the neighbours of a reference frame
// to it, averages them with it wherever they agree within the noise, and
// filters the averaged image spatially with a residual-noise cap and a
// per-pixel weight plane telling how many frames were averaged.

#include <cmath>
#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;

// orderedFrames: the reference first, then for j = 1..R the frame j after
// and the frame j before it (R = the engine's frame-list radius, 0..5), all
// of one size and format. output: allocated like the reference. stacks: the
// engine's kMaxStacks scratch stacks. True on success, false when cancelled
// or when a pass failed.
bool FilterFrameList(FilterEngine& engine, const Image* const* orderedFrames, Image& output,
                     GrowingMemoryStack* stacks);

// The residual noise cap of the spatial pass after averaging 2R + 1 frames:
// sqrt(1 + 1.28 R) / (2R + 1), 0 when R < 1.
inline float ResidualNoiseCap(int32_t radius) {
  if (radius < 1) return 0.0f;
  const float inner = static_cast<float>(radius) * 1.28f + 1.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(inner)) / static_cast<double>(2 * radius + 1));
}
