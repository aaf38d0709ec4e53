#pragma once
// The colour noise of a compressed photograph, told from its quiet spots.
//
// A JPEG keeps its colour-difference noise in patches: subsampled and
// quantised in blocks of 16 x 16 samples, the noise is wiped out in some
// blocks and kept in others. The colour channels' finest quiet ends then
// spread far wider than noise does and read far below it with no texture
// at all (a flat grey chart through a JPEG of quality 90: its colour
// channels' finest quiet end 1.40 times as wide as Gaussian noise's, at
// about half the noise; its luminance's 1.16 times, at 0.8). Texture does
// the opposite: it lies mostly in the luminance and widens that most. Of
// 122 uncompressed pictures under eight kinds of noise none spread its
// colour channels' finest quiet end more than 1.05 times wider than its
// luminance's; the chart 1.20 times, ten of sixteen photographs through
// the same JPEG 1.09 to 1.76 times.
//
// Where the colour channels spread so, their quiet spots in the bands the
// blocks reach say nothing of their noise: there they are held no lower
// than the luminance's, whose blocks hold their noise. The coarser bands,
// whose windows span several blocks, keep their own. The build area's
// Gaussian-share test is misled the same way (side by side, samples of a
// block that lost its noise differ by nothing): where the area's luminance
// read as noise, its lowering of the colour channels is taken back (in
// the check, which holds the area as built).
//
// Texture widens the luminance's quiet end too, and in a busy photograph
// (fur, foliage, a room full of things) as much as compression widens the
// colour channels': the spreads then tell nothing. The block grid the
// codec leaves in the colour differences does (CompressionBlocks), and
// where it shows, the picture counts as compressed whatever the spreads.
//
// The luminance's finest quiet end spreads wider too, though far less: on
// flat grey charts through JPEGs of quality 85 to 95 the narrowest spread
// 1.05 to 1.10 times as wide as Gaussian noise's, where camera noise stays
// within WeakTextureNoise::kTrustedWidth (1.056); so such a picture's
// quiet spots are trusted up to kTrustedWidening times wider.

#include <cstdint>

#include "noise/measure/WeakTextureNoise.h"

struct CompressedColourNoise {
  static constexpr int kRecords = WeakTextureNoise::kRecords;
  static constexpr int kBands = WeakTextureNoise::kBands;
  using Ratios = WeakTextureNoise::Estimate[kRecords][kBands];
  // How much wider than the luminance's the colour channels' finest quiet
  // ends must spread, on average, to count as compressed.
  static constexpr float kSpread = 1.1f;
  // How much wider than camera noise's compressed noise's quiet ends may
  // spread and still be trusted to show the noise (band 1's narrowest
  // spreads wider still on flat JPEG charts, so the coarser bands' doubt
  // is eased no further than the finest band's).
  static constexpr float kTrustedWidening = 1.1f;
  // The bands whose windows lie within a block or two.
  static constexpr int kBlockBands = 2;

  // True when colour space `space` has colour-difference channels and
  // either the picture shows a compression's block grid (`blockGrid`,
  // CompressionBlocks::Detect) or their finest quiet ends (RecordRatios,
  // working channels) spread more than kSpread times wider than its
  // luminance's.
  static bool Detect(int32_t space, const Ratios& ratio, bool blockGrid);
  // Where Detect holds, the colour-difference channels' quiet levels and
  // bounds of the kBlockBands finest bands are raised to the luminance's
  // where they read lower. True when Detect held.
  static bool Hold(int32_t space, Ratios& ratio, bool blockGrid);
  // The first luminance-like working record (3-5) of colour space
  // `space`; -1 where it has no colour-difference channel or is unknown.
  static int LuminanceRecord(int32_t space);
};
