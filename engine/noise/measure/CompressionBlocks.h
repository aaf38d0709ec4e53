#pragma once
// Whether a picture went through a block-based compression (a JPEG), told
// from the picture itself.
//
// Such a codec leaves two marks in the colour differences, which it keeps
// apart from the luminance:
// - Most cameras and phones store the colour at half resolution both ways.
//   Upsampled again on decoding, it steps by turns more and less between
//   neighbouring samples: across the stored samples' edges and within
//   them. Photographs through JPEGs of quality 75 to 95 alternate so by
//   1.12 to 1.9 times, in both colour differences and both directions.
// - Each block (16 samples a side where the colour is subsampled, 8 where
//   it is not) is quantised on its own, so the steps across block edges
//   stand out among the others of their parity: up to 3 times at quality
//   75 to 90, the more the coarser the quantisation and the flatter the
//   picture.
// Texture and noise of any kind step evenly at every position: the same
// pictures uncompressed (camera-like, linear and white noise) alternate by
// at most 1.03 times and show an edge of at most 1.10. Both marks are read
// from the mean step at each position within a 16-sample period over the
// whole picture, per colour difference (red and blue over the luminance)
// and direction; the two differences must agree on where the marks lie,
// which need not be the picture's corner (a cropped JPEG).
//
// A picture counts as compressed where it shows both. Where the blocks'
// edges do not show, the quantisation was too fine to take much noise
// away: at quality 95 the colour noise is kept nearly whole, and its quiet
// spots read it as they would uncompressed.
//
// The quiet spots cannot tell a compressed photograph where texture widens
// its luminance's quiet end as much as compression widens its colour
// channels' (fur, foliage, a busy room), while these marks are plain in
// such pictures too.

#include <cstdint>

class Image;

struct CompressionBlocks {
  // The period looked in: the colour blocks of a JPEG with subsampled
  // colour; the alternation and an 8-sample grid repeat within it.
  static constexpr int64_t kPeriod = 16;
  // The least alternation, and the least edge, that shows a compression.
  static constexpr float kMinAlternation = 1.08f;
  static constexpr float kMinEdgeStep = 1.15f;
  // Pictures with fewer samples a side hold too few blocks to tell.
  static constexpr int64_t kMinSide = 4 * kPeriod;

  // Each the least over the two colour differences and the two directions,
  // 1 where the two differences disagree on where it lies in a direction,
  // 0 where it cannot be read (a grey picture, one under kMinSide a side,
  // one without pixels, one whose colour steps at one parity only):
  // `alternation`: the mean step at the stronger parity of positions over
  // that at the weaker one; `edge`: the mean step at the strongest position
  // over the median of the others of its parity.
  struct Evidence {
    float alternation = 0.0f;
    float edge = 0.0f;
  };
  static Evidence Read(const Image& image);
  // True when the picture alternates by kMinAlternation and shows an edge
  // of kMinEdgeStep.
  static bool Detect(const Image& image);
};
