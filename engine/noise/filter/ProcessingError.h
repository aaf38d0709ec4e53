#pragma once
// The engine's stop exception. Raised by the tile loops when the cancel flag
// is set and caught inside the engine, which then returns false from the
// running call.

#include <cstdint>

struct ProcessingError {
  static constexpr int32_t kStopped = 2;

  int32_t code;
};
