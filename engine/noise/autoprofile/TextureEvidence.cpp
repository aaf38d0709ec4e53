/*
 * Compares each equalizer level with the quiet level of the same channel, brightness bin and band,
 * and stops at the first that stands too high.
 */
#include "noise/autoprofile/TextureEvidence.h"

#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/ProfileEqualizer.h"

bool TextureEvidence::Find(const WeakTextureNoise& blocks, const ProfileEqualizer& eq, float excess, bool held) {
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < WeakTextureNoise::kBins; ++j)
      for (int k = 0; k < WeakTextureNoise::kBands; ++k) {
        const float level = eq.points[c][j].BandLevel(k);
        const WeakTextureNoise::Estimate& e = blocks.bin[c][j][k];
        // A coarse band's bound without quiet spots of its own is the hold.
        const bool hold = held && k > 0 && e.quiet < 0.0f;
        const float quiet = hold ? e.bound : e.quiet;
        // A negative quiet level means no reading and is skipped. At excess 1 a hold needs a level
        // above twice the block margin.
        if (quiet >= 0.0f && quiet * EqualizerNoiseLimit::kBlockMargin * excess * (hold ? kHeldExcess : 1.0f) < level)
          return true;
      }
  return false;
}
