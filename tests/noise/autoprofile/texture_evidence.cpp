// When the quiet spots witness texture in a built profile: a level clearly
// above its bin's quiet level, and, asked for, a coarser band no quiet spot
// could read clearly above the finest band's hold. Every equalizer level is
// 1; one estimate of one bin is set per case.

#include <gtest/gtest.h>

#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/TextureEvidence.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/ProfileEqualizer.h"

namespace {

constexpr float kMargin = EqualizerNoiseLimit::kBlockMargin;
constexpr float kHeld = TextureEvidence::kHeldExcess;

struct Case {
  const char* name;
  int band;
  float quiet, bound;  // the estimate of channel 1, bin 4, `band`
  float excess;
  bool plain, held;  // witnessed without and with the hold
};

TEST(TextureEvidence, QuietLevelsWitnessAndTheHoldOnlyWhereNoQuietLevelWasRead) {
  const Case cases[] = {
      {"finest band below its quiet level's margin", 0, 0.95f / kMargin, 0.95f / kMargin, 1.0f, true, true},
      {"finest band within the margin", 0, 1.05f / kMargin, 1.05f / kMargin, 1.0f, false, false},
      {"coarse band below its own quiet level's margin", 2, 0.95f / kMargin, 0.95f / kMargin, 1.0f, true, true},
      {"doubtful: within twice the margin", 0, 0.55f / kMargin, 0.55f / kMargin, 2.0f, false, false},
      {"doubtful: beyond twice the margin", 0, 0.45f / kMargin, 0.45f / kMargin, 2.0f, true, true},
      {"coarsest band far above its hold", 3, -1.0f, 0.95f / (kMargin * kHeld), 1.0f, false, true},
      {"coarsest band within the hold's excess", 3, -1.0f, 1.05f / (kMargin * kHeld), 1.0f, false, false},
      {"band 1 far above its hold", 1, -1.0f, 0.95f / (kMargin * kHeld), 1.0f, false, true},
      // A read quiet level stands for the band, however low its hold.
      {"coarse band read within the margin, hold far below", 2, 1.05f / kMargin, 0.1f, 1.0f, false, false},
      // The finest band has no hold: it is what holds the others.
      {"finest band without a quiet level", 0, -1.0f, 0.1f, 1.0f, false, false},
      {"nothing measured", 3, -1.0f, -1.0f, 1.0f, false, false},
  };
  for (const Case& k : cases) {
    WeakTextureNoise blocks;
    ProfileEqualizer eq;
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < WeakTextureNoise::kBins; ++j) eq.points[c][j].Reset();
    blocks.bin[1][4][k.band].quiet = k.quiet;
    blocks.bin[1][4][k.band].bound = k.bound;
    EXPECT_EQ(TextureEvidence::Find(blocks, eq, k.excess), k.plain) << k.name;
    EXPECT_EQ(TextureEvidence::Find(blocks, eq, k.excess, true), k.held) << k.name;
  }
}

// The levels are the equalizer's scale times its band factor.
TEST(TextureEvidence, ReadsTheEqualizersBandLevel) {
  WeakTextureNoise blocks;
  ProfileEqualizer eq;
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < WeakTextureNoise::kBins; ++j) eq.points[c][j].Reset();
  blocks.bin[2][6][3].bound = 1.0f;  // a hold only
  eq.points[2][6].scale = 2.0f;
  eq.points[2][6].bandFactor[3] = 1.1f * kMargin * kHeld / 2.0f;
  EXPECT_TRUE(TextureEvidence::Find(blocks, eq, 1.0f, true));
  eq.points[2][6].bandFactor[3] = 0.9f * kMargin * kHeld / 2.0f;
  EXPECT_FALSE(TextureEvidence::Find(blocks, eq, 1.0f, true));
}

}  // namespace
