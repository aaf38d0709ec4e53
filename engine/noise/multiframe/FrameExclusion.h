#pragma once
// Which other frames of a multi-frame run take part in the combination, the
// scene-change test, and the countdown to the next noise re-measurement.

#include <cstdint>

// count other frames (2R, at most 16) with their content fingerprints and
// per-level mean block costs (-1 = not valid). flags[k] := 1 excludes frame
// k: a frame equal to the reference or never fingerprinted (1), the later of
// two equal frames, and at each level where the next and the previous frame
// both have valid costs, every frame whose cost exceeds 4 x the mean of the
// smaller half of the positive costs.
void ExcludeFrames(const uint32_t* fingerprints, uint32_t referenceFingerprint, const int64_t (*levelCosts)[16],
                   int64_t count, uint8_t* flags);

// Scene change: at the first level where the next and the previous frame
// both have valid costs and the previous frame's cost exceeds 4 x the next
// frame's.
bool SceneChanged(const int64_t (*levelCosts)[16], int64_t count);

// The countdown of the noise re-measurement: decreased by one, and when it
// is below 1 the caller measures (the result) and then calls
// FinishRemeasureStep.
bool RemeasureDue(int64_t& frameStep);
// After a re-measurement step (run or not): failures lower the countdown,
// then it goes up by 5 whenever it is below 1.
void FinishRemeasureStep(int64_t& frameStep, int64_t failures);
