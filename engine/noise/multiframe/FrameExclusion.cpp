/*
 * Decides from fingerprints and block costs which frames are left out, whether the scene changed
 * and when noise is measured again. The functions keep no state; the countdown belongs to the
 * caller, who runs RemeasureDue before FinishRemeasureStep.
 */
#include "noise/multiframe/FrameExclusion.h"

#include <algorithm>

void ExcludeFrames(const uint32_t* fingerprints, uint32_t referenceFingerprint, const int64_t (*levelCosts)[16],
                   int64_t count, uint8_t* flags) {
  count = std::clamp<int64_t>(count, 0, 16);
  for (int64_t k = 0; k < count; ++k) flags[k] = 0;
  for (int64_t k = 0; k < count; ++k) {
    if (fingerprints[k] == referenceFingerprint || fingerprints[k] == 1) flags[k] = 1;
    for (int64_t j = 0; j < k; ++j) {
      if (fingerprints[j] == fingerprints[k]) flags[k] = 1;
    }
  }
  if (count < 2) return;
  for (int64_t L = 0; L < 16 && levelCosts[0][L] >= 0 && levelCosts[1][L] >= 0; ++L) {
    int64_t costs[16];
    // Frames already flagged, also at an earlier level, count as 0 and so do not affect the mean.
    for (int64_t k = 0; k < count; ++k) costs[k] = flags[k] == 1 ? 0 : levelCosts[k][L];
    std::sort(costs, costs + count);
    int64_t positive = 0;
    for (int64_t k = 0; k < count; ++k) positive += costs[k] > 0 ? 1 : 0;
    // Costs 10, 12, 11 and 60 give wanted 2 and mean (10 + 11) / 2 = 10, so the frame with 60
    // exceeds 40 and is flagged.
    const int64_t wanted = std::max<int64_t>(1, positive / 2);
    int64_t sum = 0;
    int64_t taken = 0;
    for (int64_t k = 0; k < count && taken < wanted; ++k) {
      if (costs[k] <= 0) continue;
      sum += costs[k];
      ++taken;
    }
    if (taken == 0) continue;
    const int64_t mean = sum / taken;
    for (int64_t k = 0; k < count; ++k) {
      if (levelCosts[k][L] > 4 * mean) flags[k] = 1;
    }
  }
}

bool SceneChanged(const int64_t (*levelCosts)[16], int64_t count) {
  if (count < 2) return false;
  for (int64_t L = 0; L < 16 && levelCosts[0][L] >= 0 && levelCosts[1][L] >= 0; ++L) {
    if (levelCosts[1][L] > 4 * levelCosts[0][L]) return true;
  }
  return false;
}

bool RemeasureDue(int64_t& frameStep) {
  --frameStep;
  return frameStep < 1;
}

void FinishRemeasureStep(int64_t& frameStep, int64_t failures) {
  frameStep -= failures;
  // A countdown of 0 becomes 5.
  if (frameStep < 1) frameStep += 5;
}
