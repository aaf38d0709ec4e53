#pragma once
// The settings of a multi-frame run, owned by the caller and attached to an
// engine with FilterEngine::SetFrameList. 16 bytes, checksummed whole.

#include <cstdint>

struct MultiFrameSettings {
  static constexpr int32_t kMaxRadius = 5;

  int32_t radius = 0;         // frames on each side of the reference, 0..5; 0 = single-frame filtering
  float gateStrength = 1.0f;  // scale of the frame-difference gates' noise thresholds
  int32_t reserved = 0;       // not read by the multi-frame path
  int32_t autoFineTune = 0;   // not 0: re-measure the noise during the sequence
};
static_assert(sizeof(MultiFrameSettings) == 16, "the settings are checksummed as 16 bytes");
