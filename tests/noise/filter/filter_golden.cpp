// The whole-image filter's output, pinned bit for bit. Each case filters a
// fixed synthetic photograph (generated here, so that no other test helper
// can move it) and compares a 64-bit hash of every output sample with the
// value the filter gave when these cases were written. The hashes pin the
// numeric result: work on speed (wider vectors, fused passes, other loop
// orders) must leave every case unchanged, and a hash that moves means the
// arithmetic changed, not just its speed. Cases cover 8-bit, 16-bit and
// float samples in and out, three planes and one, an alpha plane, the
// default preset of each colour space, full reduction, sharpening (limited
// and unlimited), the very-low-frequency band and the other preset options.
//
// A deliberate change of the filter's result must update the table; the
// failure message prints each case's new hash.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdWide.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

namespace {

// Odd sizes: the last tile column and row are narrow, so every vector
// routine meets rows whose length is no multiple of 4 or 8.
constexpr int64_t kWidth = 301;
constexpr int64_t kHeight = 197;
// The flat patch at the top left from which the profile is measured.
constexpr int64_t kPatch = 96;

class NoiseSource {
 public:
  explicit NoiseSource(uint32_t seed) : state(seed | 1) {}
  // Near-Gaussian, unit variance.
  float Next() {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      sum += static_cast<float>(state & 0xFFFF) * (1.0f / 65536.0f);
    }
    return (sum - 2.0f) * 1.7320508f;
  }

 private:
  uint32_t state;
};

// A flat patch; elsewhere a ramp, blocks, stripes at an angle, a disc and a
// few clipped spots: something for every band and direction.
float Scene(int64_t x, int64_t y, int c) {
  if (x < kPatch && y < kPatch) return 90.0f + 25.0f * static_cast<float>(c);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  float v = 30.0f + 170.0f * fx / kWidth;
  if (((x / 23) + (y / 31)) & 1) v += 25.0f;
  // Stripes as a triangle wave of integers, not a library sine: the
  // fixture must be the same bits whatever maths library builds the test.
  const int64_t phase = (4 * x + 3 * y + 7 * c) % 30;
  v += 20.0f * (static_cast<float>(phase < 15 ? phase : 30 - phase) / 7.5f - 1.0f);
  const float dx = fx - 210.0f, dy = fy - 120.0f;
  if (dx * dx + dy * dy < 45.0f * 45.0f) v -= 40.0f;
  if ((x % 61) == 7 && (y % 43) < 5) v = 255.0f;
  if ((x % 53) == 11 && (y % 37) < 4) v = 0.0f;
  return v;
}

// Noise that grows with brightness, as in a photograph.
void FillPlanes(std::vector<float> planes[3]) {
  for (int c = 0; c < 3; ++c) {
    planes[c].resize(static_cast<size_t>(kWidth * kHeight));
    NoiseSource noise(9001 + 131 * c);
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        const float clean = Scene(x, y, c);
        const float sigma = 2.0f + 0.03f * clean;
        planes[c][static_cast<size_t>(y * kWidth + x)] = clean + sigma * noise.Next();
      }
    }
  }
}

void Store(const std::vector<float>& from, uint8_t* to, ImageBitDepth depth) {
  for (size_t i = 0; i < from.size(); ++i) {
    const float v = from[i];
    if (depth == BitDepth8) {
      to[i] = static_cast<uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
    } else if (depth == BitDepth16) {
      reinterpret_cast<uint16_t*>(to)[i] =
          static_cast<uint16_t>(std::lround(std::fmin(65535.0f, std::fmax(0.0f, v * 257.0f))));
    } else {
      reinterpret_cast<float*>(to)[i] = v;  // floats keep what lies beyond 0..255
    }
  }
}

std::unique_ptr<Image> MakeSource(ImageBitDepth depth, bool grey, bool alpha) {
  std::vector<float> planes[3];
  FillPlanes(planes);
  auto image = std::make_unique<Image>();
  image->Allocate(kWidth, kHeight, depth, grey, alpha, false);
  for (int c = 0; c < (grey ? 1 : 3); ++c) Store(planes[c], image->plane[c], depth);
  if (alpha) {
    std::vector<float> a(planes[0].size());
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>((i * 7) % 256);
    Store(a, image->alphaPlane, depth);
  }
  return image;
}

// The profile a build from the flat patch would give.
void MeasurePatch(const Image& image, int32_t space, NoiseProfile& profile) {
  const int64_t n = kPatch * kPatch;
  std::vector<float> all(static_cast<size_t>(6 * n));
  float* p[6];
  for (int k = 0; k < 6; ++k) p[k] = all.data() + k * n;
  Image patch;
  ASSERT_TRUE(image.CopyRect(0, 0, kPatch, kPatch, patch, BitDepthFloat));
  patch.CopyToFloat(p[0], p[1], p[2]);
  profile.colourSpace = space;
  ColourSpaceTable.forward[space](p[0], p[1], p[2], p[3], p[4], p[5], n);
  GrowingMemoryStack stack;
  for (int k = 0; k < 6; ++k) MeasureBandStatistics(p[k], kPatch, kPatch, profile.bandStats[k], 4, -1, &stack);
  profile.equalizer.Reset();
  profile.hasProfile = 1;
}

// FNV-1a over the samples of every plane and the alpha plane.
uint64_t HashSamples(const Image& image) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&h](const uint8_t* bytes, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      h ^= bytes[i];
      h *= 0x100000001B3ull;
    }
  };
  for (int p = 0; p < (image.singlePlane ? 1 : 3); ++p) add(image.plane[p], image.PlaneBytes());
  if (image.alphaPlane != nullptr) add(image.alphaPlane, image.PlaneBytes());
  return h;
}

enum Variant {
  kDefault,
  kFullReduction,     // every band and channel reduced fully
  kSharpen,           // sharpening in every channel, conservative
  kSharpenUnlimited,  // sharpening in every channel, unlimited
  kVeryLowFreq,       // four bands
  kVeryLowFull,       // four bands, full reduction, stronger noise levels
  kOtherOptions,      // smooth edges, reduced quality, no carried directions, no wide gate
};

struct Case {
  const char* name;
  ImageBitDepth in;
  ImageBitDepth out;
  bool grey;
  bool alpha;
  int32_t space;
  Variant variant;
  uint64_t hash;
};

FilterPreset MakePreset(int32_t space, Variant variant) {
  FilterPreset p = FilterPreset::Default(space);
  switch (variant) {
    case kDefault:
      break;
    case kFullReduction:
      for (int b = 0; b < 4; ++b) p.bandReduction[b] = 1.0f;
      for (int c = 0; c < 3; ++c) p.channelReduction[c] = 1.0f;
      break;
    case kSharpen:
    case kSharpenUnlimited:
      for (int c = 0; c < 3; ++c) p.channelSharpen[c] = 1;
      p.bandSharpening[0] = 1.5f;
      p.bandSharpening[1] = 0.5f;
      p.bandSharpening[2] = 0.25f;
      p.sharpenUnlimited = variant == kSharpenUnlimited ? 1 : 0;
      break;
    case kVeryLowFreq:
      p.veryLowFreq = 1;
      break;
    case kVeryLowFull:
      p.veryLowFreq = 1;
      for (int b = 0; b < 4; ++b) {
        p.bandReduction[b] = 1.0f;
        p.bandNoiseLevel[b] = 1.0f + 0.5f * static_cast<float>(b);
      }
      for (int c = 0; c < 3; ++c) p.channelReduction[c] = 1.0f;
      p.channelNoiseLevel[1] = 1.5f;
      break;
    case kOtherOptions:
      p.smoothEdges = 1;
      p.reducedQuality = 1;
      p.highResolution = 0;
      p.wideEnergyGate = 0;
      p.channelSharpen[0] = 1;
      break;
  }
  return p;
}

const Case kCases[] = {
    {"8-bit RGB, RGB default", BitDepth8, BitDepth8, false, false, 0, kDefault, 0x565906244246D204ull},
    {"8-bit RGB, YCrCb default", BitDepth8, BitDepth8, false, false, 1, kDefault, 0xC8C8D645661B5630ull},
    {"8-bit RGB, YCrCb Symmetric default", BitDepth8, BitDepth8, false, false, 2, kDefault, 0x260C3322D7841710ull},
    {"16-bit RGB, RGB default", BitDepth16, BitDepth16, false, false, 0, kDefault, 0xBA116BCE83D792F0ull},
    {"16-bit RGB, YCrCb default", BitDepth16, BitDepth16, false, false, 1, kDefault, 0x766E07CDFA35022Aull},
    {"16-bit RGB with alpha, YCrCb Symmetric default", BitDepth16, BitDepth16, false, true, 2, kDefault,
     0x20EC38689683F29Full},
    {"float RGB, YCrCb default", BitDepthFloat, BitDepthFloat, false, false, 1, kDefault, 0x441284A573EC51BFull},
    {"float RGB, RGB default", BitDepthFloat, BitDepthFloat, false, false, 0, kDefault, 0x93E9A2C3F6DFB51Eull},
    {"8-bit grey, YCrCb default", BitDepth8, BitDepth8, true, false, 1, kDefault, 0xB0A7D37C5FAB6E35ull},
    {"16-bit grey, RGB default", BitDepth16, BitDepth16, true, false, 0, kDefault, 0xED4D84836E24B5C2ull},
    {"float grey, YCrCb Symmetric default", BitDepthFloat, BitDepthFloat, true, false, 2, kDefault,
     0x21DCA1F0BCF9E784ull},
    {"8-bit in, 16-bit out", BitDepth8, BitDepth16, false, false, 1, kDefault, 0xB1A775F7EFCA4D14ull},
    {"16-bit in, 8-bit out", BitDepth16, BitDepth8, false, false, 1, kDefault, 0x990273BEF0F8BECAull},
    {"8-bit in, float out", BitDepth8, BitDepthFloat, false, false, 1, kDefault, 0x50E3717210A8CFE8ull},
    {"8-bit RGB, full reduction", BitDepth8, BitDepth8, false, false, 1, kFullReduction, 0xD32B91415DD34D66ull},
    {"float RGB, full reduction, RGB", BitDepthFloat, BitDepthFloat, false, false, 0, kFullReduction,
     0x8F2B791C1591D657ull},
    {"16-bit RGB, sharpening", BitDepth16, BitDepth16, false, false, 2, kSharpen, 0x522ED6FFD15A1FE4ull},
    {"float RGB, sharpening", BitDepthFloat, BitDepthFloat, false, false, 1, kSharpen, 0xE9C5F894B2090F73ull},
    {"8-bit RGB, unlimited sharpening", BitDepth8, BitDepth8, false, false, 0, kSharpenUnlimited,
     0xFD78BE50FB9F6D79ull},
    {"8-bit RGB, very low frequency", BitDepth8, BitDepth8, false, false, 1, kVeryLowFreq, 0xC73687FDAB96FAA9ull},
    {"float RGB, very low frequency, full", BitDepthFloat, BitDepthFloat, false, false, 2, kVeryLowFull,
     0xE05F85761E2287AFull},
    {"16-bit grey, very low frequency", BitDepth16, BitDepth16, true, false, 1, kVeryLowFreq, 0x96CA31B1FB1DB9E4ull},
    {"float RGB, other options", BitDepthFloat, BitDepthFloat, false, false, 1, kOtherOptions, 0xD620252E066AC9F2ull},
    {"8-bit RGB, other options, RGB", BitDepth8, BitDepth8, false, false, 0, kOtherOptions, 0x7AD9041A31070C68ull},
};

class ThreadCount {
 public:
  explicit ThreadCount(int64_t n) : saved(WorkerThreadCount.load()) { WorkerThreadCount = n; }
  ~ThreadCount() { WorkerThreadCount = saved; }

 private:
  int64_t saved;
};

void ExpectGoldenHashes() {
  ThreadCount threads(4);
  bool allMatch = true;
  std::string table;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Image> source = MakeSource(c.in, c.grey, c.alpha);
    NoiseProfile profile;
    MeasurePatch(*source, c.space, profile);
    const FilterPreset preset = MakePreset(c.space, c.variant);
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    Image out;
    ASSERT_TRUE(engine.Filter(*source, out, c.out));
    const uint64_t hash = HashSamples(out);
    char line[160];
    std::snprintf(line, sizeof line, "  %-48s 0x%016llX\n", c.name, static_cast<unsigned long long>(hash));
    table += line;
    if (hash != c.hash) allMatch = false;
    EXPECT_EQ(hash, c.hash);
  }
  if (!allMatch) ADD_FAILURE() << "hashes now:\n" << table;
}

// With AVX2 where the CPU has it (the normal run).
TEST(FilterGolden, OutputHashesAreUnchanged) { ExpectGoldenHashes(); }

// With the SSE2 baseline alone, as on a CPU without AVX2.
TEST(FilterGolden, OutputHashesAreUnchangedOnBaselineVectors) {
  SimdWide::Enable(false);
  ExpectGoldenHashes();
  SimdWide::Enable(true);
}

}  // namespace
