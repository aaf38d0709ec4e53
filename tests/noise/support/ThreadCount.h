#pragma once
// Sets the engine's worker thread count for one scope and restores the
// previous count when the scope ends, so that a failing test leaves the
// next one with the count it expects.

#include <cstdint>

namespace filterimages {

class ThreadCount {
 public:
  explicit ThreadCount(int64_t n);
  ~ThreadCount();
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

 private:
  int64_t saved;
};

}  // namespace filterimages
