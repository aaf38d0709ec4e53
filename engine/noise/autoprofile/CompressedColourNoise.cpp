/*
 * Decides from a block grid or the quiet ends' widths whether a picture's colour noise was
 * compressed, and if so lifts the colour channels' finest bands to the luminance's. Hold relies on
 * Detect, and both take their reference from LuminanceRecord.
 */
#include "noise/autoprofile/CompressedColourNoise.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"

int CompressedColourNoise::LuminanceRecord(int32_t space) {
  if (!IsValidColourSpace(space)) return -1;
  int luminance = -1, colours = 0;
  for (int channel = 0; channel < 3; ++channel) {
    if (ColourSpaceChannelFlags[space][channel] == 0)
      ++colours;
    else if (luminance < 0)
      luminance = 3 + channel;
  }
  return colours > 0 ? luminance : -1;
}

bool CompressedColourNoise::Detect(int32_t space, const Ratios& ratio, bool blockGrid) {
  const int luminance = LuminanceRecord(space);
  if (luminance < 0) return false;
  if (blockGrid) return true;
  const float own = ratio[luminance][0].width;
  if (!(own > 0.0f) || !std::isfinite(own)) return false;
  float sum = 0.0f;
  int colours = 0;
  for (int r = 3; r < kRecords; ++r) {
    if (ColourSpaceChannelFlags[space][r - 3] != 0) continue;
    const float w = ratio[r][0].width;
    if (!(w > 0.0f) || !std::isfinite(w)) return false;
    sum += w;
    ++colours;
  }
  // With a luminance width of 1.16 the colour channels' mean must exceed 1.276, so 1.40 counts as
  // compressed.
  return colours > 0 && sum / static_cast<float>(colours) > kSpread * own;
}

bool CompressedColourNoise::Hold(int32_t space, Ratios& ratio, bool blockGrid) {
  if (!Detect(space, ratio, blockGrid)) return false;
  // Cannot be -1 here, because Detect has already turned such spaces away.
  const int luminance = LuminanceRecord(space);
  for (int r = 3; r < kRecords; ++r) {
    if (ColourSpaceChannelFlags[space][r - 3] != 0) continue;
    for (int k = 0; k < kBlockBands; ++k) {
      // Compression only takes noise away: a colour channel whose own
      // spots read higher keeps that.
      WeakTextureNoise::Estimate& e = ratio[r][k];
      const WeakTextureNoise::Estimate& l = ratio[luminance][k];
      // Written negated so that a NaN bound is skipped like a negative one, leaving the colour
      // band as it was.
      if (!(l.bound >= 0.0f)) continue;
      e.quiet = std::max(e.quiet, l.quiet);
      e.bound = std::max(e.bound, l.bound);
    }
  }
  return true;
}
