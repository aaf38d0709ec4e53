// Compressed colour noise told from the quiet spots: a JPEG's colour
// channels spread their finest quiet ends far wider than its luminance,
// texture does the opposite. A block grid in the picture tells it whatever
// the spreads. Where the picture counts as compressed, the colour
// channels' two finest bands are held no lower than the luminance's;
// nothing else moves.

#include <gtest/gtest.h>

#include "noise/autoprofile/CompressedColourNoise.h"

namespace {

using Ratios = CompressedColourNoise::Ratios;
constexpr int kRecords = CompressedColourNoise::kRecords;
constexpr int kBands = CompressedColourNoise::kBands;
// Luminance and two colour-difference channels.
constexpr int32_t kSpace = 1;

// Every record and band at quiet level 0.9 and bound 0.8, 1.05 wide; the
// finest bands of the luminance and colour records as given.
void Fill(Ratios& ratio, float luminanceWidth, float colourWidth1, float colourWidth2) {
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) ratio[r][k] = {0.9f, 0.8f, 1.05f};
  ratio[3][0].width = luminanceWidth;
  ratio[4][0].width = colourWidth1;
  ratio[5][0].width = colourWidth2;
}

TEST(CompressedColourNoise, ColourWiderThanLuminanceIsCompressed) {
  struct Case {
    const char* name;
    float luminance, colour1, colour2;
    bool grid, compressed;
  };
  const Case cases[] = {
      {"JPEG of a flat grey chart", 1.16f, 1.40f, 1.40f, false, true},
      {"JPEG photograph, mildly", 1.08f, 1.22f, 1.20f, false, true},
      {"uncompressed noise", 1.07f, 1.06f, 1.06f, false, false},
      {"texture in the luminance", 1.45f, 1.22f, 1.25f, false, false},
      {"texture in the luminance of a JPEG with its grid", 1.45f, 1.22f, 1.25f, true, true},
      {"just within the spread", 1.00f, 1.09f, 1.10f, false, false},
      {"a colour channel not measured", 1.16f, 1.40f, -1.0f, false, false},
      {"a colour channel not measured, grid", 1.16f, 1.40f, -1.0f, true, true},
      {"luminance not measured", -1.0f, 1.40f, 1.40f, false, false},
  };
  for (const Case& k : cases) {
    Ratios ratio;
    Fill(ratio, k.luminance, k.colour1, k.colour2);
    EXPECT_EQ(CompressedColourNoise::Detect(kSpace, ratio, k.grid), k.compressed) << k.name;
  }
  // A colour space without colour-difference channels has nothing to tell.
  Ratios ratio;
  Fill(ratio, 1.16f, 1.40f, 1.40f);
  for (bool grid : {false, true}) {
    EXPECT_FALSE(CompressedColourNoise::Detect(0, ratio, grid));
    EXPECT_FALSE(CompressedColourNoise::Detect(-3, ratio, grid));
  }
}

TEST(CompressedColourNoise, HoldsTheFinestColourBandsNoLowerThanTheLuminance) {
  Ratios ratio;
  Fill(ratio, 1.16f, 1.40f, 1.40f);
  ratio[3][0] = {0.77f, 0.77f, 1.16f};
  ratio[3][1] = {0.87f, 0.85f, 1.11f};
  ratio[4][0] = {0.50f, 0.37f, 1.40f};  // read low by the compression
  ratio[5][0] = {0.56f, 0.41f, 1.40f};
  ratio[5][1] = {1.20f, 1.10f, 1.05f};  // higher than the luminance: kept
  ratio[4][2] = {0.30f, 0.20f, 1.30f};  // beyond the blocks' reach: kept
  Ratios before;
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) before[r][k] = ratio[r][k];
  ASSERT_TRUE(CompressedColourNoise::Hold(kSpace, ratio, false));
  EXPECT_FLOAT_EQ(ratio[4][0].bound, 0.77f);
  EXPECT_FLOAT_EQ(ratio[4][0].quiet, 0.77f);
  EXPECT_FLOAT_EQ(ratio[5][0].bound, 0.77f);
  EXPECT_FLOAT_EQ(ratio[4][1].bound, 0.85f);
  EXPECT_FLOAT_EQ(ratio[5][1].bound, 1.10f);
  EXPECT_FLOAT_EQ(ratio[5][1].quiet, 1.20f);
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) {
      if (r >= 4 && k < CompressedColourNoise::kBlockBands) continue;
      EXPECT_EQ(ratio[r][k].bound, before[r][k].bound) << "record " << r << " band " << k;
      EXPECT_EQ(ratio[r][k].quiet, before[r][k].quiet) << "record " << r << " band " << k;
      EXPECT_EQ(ratio[r][k].width, before[r][k].width) << "record " << r << " band " << k;
    }

  // Not compressed: nothing moves. With the grid, the same spreads hold.
  Ratios plain;
  Fill(plain, 1.07f, 1.06f, 1.06f);
  plain[4][0].bound = 0.2f;
  EXPECT_FALSE(CompressedColourNoise::Hold(kSpace, plain, false));
  EXPECT_FLOAT_EQ(plain[4][0].bound, 0.2f);
  EXPECT_TRUE(CompressedColourNoise::Hold(kSpace, plain, true));
  EXPECT_FLOAT_EQ(plain[4][0].bound, 0.8f);
}

}  // namespace
