#pragma once
// The working channels' percentiles held to the shape of the picture's
// noise once the check has found texture.
//
// Texture spreads a band's local levels far wider than noise: the build
// area's percentiles (what the filter reads) stand higher over its mean
// (what the quiet spots are compared by) than noise of any correlation
// shows. Bringing the mean down to the noise then leaves the filter's
// levels above it, the more so the more the area held texture (a brick's
// joints, a painting's brush strokes, a coin's rim).

#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/NoiseProfile.h"

struct PeakShapeLimit {
  static constexpr int kRecords = NoiseProfile::BandStatisticsCount;
  // How far above the percentile ratio of the blurred-noise family the
  // noise of a real camera reads (it mixes white and blurred parts): up to
  // 1.21 times in the finest band of every pipeline measured.
  static constexpr float kPeakTolerance = 1.25f;
  // Noise whose neighbours do not correlate is white, no mix of parts: in
  // the finer bands it reads within 1.06 of the family, on a flat chart
  // and on a 128-pixel area of one alike. The room grows to kPeakTolerance
  // as the correlation grows to kMixedCorrelation, about where every camera
  // pipeline measured stands (0.27 to 0.48). The coarsest band, read from
  // a few dozen windows, scatters up to 1.2 in pure noise of any kind and
  // keeps kPeakTolerance.
  static constexpr float kWhitePeakTolerance = 1.1f;
  static constexpr float kMixedCorrelation = 0.3f;
  // A compressed photograph's luminance, quantised in blocks, reads up to
  // 1.42 times the family's ratio in pure noise (a flat chart through a
  // strong JPEG), in the finest band; every band gets this room.
  static constexpr float kCompressedPeakTolerance = 1.5f;
  // The room in the finer bands for the picture's most correlated
  // channel's `neighbour` correlation (-1 where none was measured).
  static float Tolerance(float neighbour);

  // How far a raise by the quiet spots may take a band's threshold over its
  // mean: kRaisePeakRoom times what noise of the picture's correlation
  // shows. The quiet spots compare means, while the filter reads the
  // thresholds, and a build area that held an outline (a cartoon's rim, a
  // bubble on white) stands 3 to 12 times higher there; raised by the
  // means, its levels would carry the outline's threshold back into the
  // filter. Texture of the area spreads less: a brick wall's joints read
  // 1.7 times noise's in its colour channels, and raising those by their
  // means filters the colour noise as a chart's profile does (held from
  // 1.5 times on, brick walls under mild camera noise lost up to 0.8 dB).
  static constexpr float kRaisePeakRoom = 2.0f;
  // Band k's threshold of `stats` over its mean, over `noisePeak`
  // (WeakTextureNoise::WidestPeakRatio) times kRaisePeakRoom: how many times
  // a raise of that band must be held; 1 where within the room or not
  // measured.
  static float RaiseExcess(const BandStatistics& stats, int k, float noisePeak);

  // Holds each band's percentiles of the luminance-like working records of
  // `target` to their mean times the ratio that noise of the picture's own
  // neighbour correlation shows (WeakTextureNoise::WidestPeakRatio), times
  // Tolerance (kCompressedPeakTolerance where the picture is
  // `compressed`); records whose mean does not follow the noise (`skip`)
  // keep theirs. So do the colour-difference records of a compressed
  // picture: its colour noise, subsampled and quantised in blocks, spreads
  // two to six times wider than Gaussian noise without any texture, while
  // elsewhere an outline or a coloured rim in the area inflates the
  // colour's percentiles as much as the luminance's. The RGB records only
  // weigh the channels against each other in the noise maps and keep
  // theirs. True when any was lowered.
  static bool Apply(const WeakTextureNoise& blocks, const bool (&skip)[kRecords], bool compressed,
                    NoiseProfile& target);
};
