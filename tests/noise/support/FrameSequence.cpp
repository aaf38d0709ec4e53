/*
 * Builds frames from a texture that is a pure function of integer position and seed. Shifted
 * planes therefore agree exactly wherever they show the same content, and only the noise added by
 * NoisyFrame sets frames apart.
 */
#include "noise/support/FrameSequence.h"

#include "core/image/Image.h"
#include "noise/support/FilterImages.h"

namespace frames {

namespace {

uint32_t Hash(int64_t x, int64_t y, uint32_t seed) {
  // The casts wrap modulo 2^32, so negative coordinates hash as well as positive ones.
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

// Value noise of one octave: lattice values in -1..1 every `cell` samples,
// bilinearly interpolated.
float Octave(int64_t x, int64_t y, int64_t cell, uint32_t seed) {
  // Plain division truncates towards zero and would merge the cells on either side of 0. Here -1
  // with cell 64 gives cell -1, and the fraction becomes 63/64.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int64_t cx = floorDiv(x, cell);
  const int64_t cy = floorDiv(y, cell);
  const float fx = static_cast<float>(x - cx * cell) / static_cast<float>(cell);
  const float fy = static_cast<float>(y - cy * cell) / static_cast<float>(cell);
  auto v = [&](int64_t i, int64_t j) { return static_cast<float>(Hash(i, j, seed) & 0xFFFF) / 32767.5f - 1.0f; };
  const float top = v(cx, cy) * (1 - fx) + v(cx + 1, cy) * fx;
  const float bottom = v(cx, cy + 1) * (1 - fx) + v(cx + 1, cy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

}  // namespace

float Texture(int64_t x, int64_t y, uint32_t seed) {
  // The amplitudes add up to 95, so the texture stays within 33..223 and leaves room for noise
  // before clipping.
  float value = 128.0f;
  value += 40.0f * Octave(x, y, 64, seed);
  value += 25.0f * Octave(x, y, 16, seed + 1);
  value += 18.0f * Octave(x, y, 6, seed + 2);
  value += 12.0f * Octave(x, y, 2, seed + 3);
  return value;
}

synthetic::Plane TexturePlane(int64_t w, int64_t h, int64_t dx, int64_t dy, uint32_t seed) {
  synthetic::Plane p(w, h);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) p.at(x, y) = Texture(x - dx, y - dy, seed);
  }
  return p;
}

std::unique_ptr<Image> NoisyFrame(const synthetic::Plane& clean, float sigma, uint32_t seed, ImageBitDepth depth) {
  synthetic::Plane planes[3] = {clean, clean, clean};
  // Seed 1 gives 8, 109 and 210. Neither 101 nor 202 is a multiple of 7, so planes of different
  // frames do not share a noise seed, short of 32-bit wrap.
  for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(planes[c], sigma, seed * 7 + 101 * c + 1);
  std::unique_ptr<Image> image = filterimages::MakeImage(planes[0], &planes[1], &planes[2], depth);
  // Computed once the samples are in place.
  image->UpdateFingerprint();
  return image;
}

std::vector<Image*> Pointers(const std::vector<std::unique_ptr<Image>>& list, size_t first, size_t count) {
  std::vector<Image*> out;
  // The list keeps ownership, so it must outlive these pointers; at() throws when the range runs
  // past its end.
  for (size_t k = 0; k < count; ++k) out.push_back(list.at(first + k).get());
  return out;
}

}  // namespace frames
