/*
 * Takes one Run through area search, crop, profile build, optional fine-tuning, the noise check
 * and the filter, and stops at the first step that fails. Each step leaves its result in the Run
 * for the next one and for the test to inspect. The engine works on the Run's own profile and
 * preset, so the steps depend on their order. The hash functions reduce the results to one number
 * by passing a running value from block to block.
 */
#include "noise/support/AutoProfileFlow.h"

#include <cmath>

#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/stages/FilterParams.h"
#include "noise/stages/NoiseMaps.h"

namespace autoprofile {

// Rows 3 to 5 of bandStats belong to the working channels. Equalizer points lie 32 levels apart:
// brightness 100 gives 3.125, so bin 3. The bin is not clamped here.
float FilteredBandLevel(const FilterEngine& engine, int channel, int k, float brightness) {
  float weights[3][3];
  NoiseMapBandWeights(engine, k, weights);
  const int bin = static_cast<int>(std::lround(brightness / 32.0f));
  const NoiseProfile& p = *engine.profile;
  return p.bandStats[3 + channel][BandStatistics::Threshold(k)] *
         ColourChannelRaise::MixedLevel(weights[channel], p.equalizer, bin, k);
}

Run::Run() {
  engine.SetProfile(&profile);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&preset);
}

bool AutoProfile(Run& run, const Image& image, uint8_t mode, bool fineTune, bool filter, int outDepth) {
  run.search = run.engine.FindUniformArea(image, mode, run.x, run.y, run.w, run.h);
  if (run.search == 1) return false;
  Image area;
  if (!image.CopyRect(run.x, run.y, run.w, run.h, area, image.bitDepth)) return false;
  if (run.engine.BuildProfile(area, 1) != 1) return false;
  run.status = run.search;
  if (fineTune && run.engine.AutoFineTune(image, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 1) return false;
  // As the command-line program does: calibration targets are taken as
  // they are.
  if (mode != 1) {
    // Only a return of 1 replaces the search status with 3.
    run.limited = run.engine.LimitProfileToNoise(image);
    if (run.limited == 1) run.status = 3;
  }
  const ImageBitDepth depth = outDepth < 0 ? image.bitDepth : static_cast<ImageBitDepth>(outDepth);
  if (filter && !run.engine.Filter(image, run.output, depth)) return false;
  return true;
}

uint64_t Hash(const void* data, size_t n, uint64_t h) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t HashProfile(const NoiseProfile& profile) {
  uint64_t h = Hash(profile.AnalysisBlock(), NoiseProfile::AnalysisBlockSize);
  // Starting from h makes the result depend on both blocks and their order.
  return Hash(profile.equalizer.points, sizeof profile.equalizer.points, h);
}

uint64_t HashImage(const Image& image) {
  uint64_t h = Hash(&image.width, sizeof image.width);
  h = Hash(&image.height, sizeof image.height, h);
  for (int c = 0; c < 3; ++c)
    if (image.plane[c] != nullptr)
      h = Hash(image.plane[c], static_cast<size_t>(image.width * image.height * image.bytesPerSample), h);
  return h;
}

}  // namespace autoprofile
