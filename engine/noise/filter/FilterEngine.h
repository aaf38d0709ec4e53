#pragma once
// The processing context of one noise-engine job: the profile and preset in
// use, the per-channel parameters and noise curves derived from them before
// each run, the progress fraction and cancel flag another thread watches and
// sets, the GPU-failure flag, and the objects the multi-frame path keeps
// between its calls.

#include <atomic>
#include <cstdint>

#include "core/image/ImageBitDepth.h"
#include "noise/autoprofile/FineTuneWorkArea.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"

class FilterWorker;
class GrowingMemoryStack;
class Image;
class MultiFrameContext;
class TileSplitterA;
class TileSplitterB;
struct BandStatistics;
struct BlockDispersion;
struct FilterPreset;
struct MultiFrameSettings;

class FilterEngine {
 public:
  static constexpr int kMaxWorkers = 31;
  static constexpr int kMaxStacks = 32;
  static constexpr int kFrameImages = 10;

  FilterEngine();
  ~FilterEngine();
  FilterEngine(const FilterEngine&) = delete;
  FilterEngine& operator=(const FilterEngine&) = delete;

  // Frees the multi-frame objects and the kept scratch stacks.
  void ReleaseAll();

  // Store the pointer; nothing is copied or validated. The owners keep the
  // objects alive while the engine may use them.
  void SetProfile(NoiseProfile* newProfile) { profile = newProfile; }
  void SetFilterParams(const FilterParams* params) { baseParams = params; }
  void SetPreset(const FilterPreset* newPreset) { preset = newPreset; }
  // The settings of the multi-frame path (null: none).
  void SetFrameList(MultiFrameSettings* settings) { frameList = settings; }

  void CopyProfileToWork() { workProfile = *profile; }
  void CopyWorkToProfile() { *profile = workProfile; }

  // Units of work, so that a caller can turn the progress fraction into a
  // percentage over a job of several steps.
  int64_t FilterVolume(const Image& image, const FilterPreset* otherPreset = nullptr) const;
  int64_t AutoFineTuneVolume(const Image& image) const;
  int64_t AreaSearchVolume(const Image& image) const;
  int64_t BuildProfileVolume(const Image& image) const;

  void ResetProgress() { progress.store(0.0f); }
  float Progress() const { return progress.load(); }
  // Adds a finished share; several workers may add at once.
  void AddProgress(float share);
  void SetProgress(float value) { progress.store(value); }

  // Asks the running call to stop before its next tile.
  void Cancel();
  bool PollCancel() const { return cancelRequested.load() != 0; }
  // Filter calls clear the flag at their start: a cancel that arrives
  // before a call starts does not stop it.
  void ClearCancel() { cancelRequested.store(0); }

  void ClearGPUFailure();
  void SetGPUFailed() { gpuFailed.store(1); }
  bool GPUFailed() const { return gpuFailed.load() != 0; }

  // Fills params[0..2] from the base parameters, the preset and the
  // profile's colour space.
  void ComputeFilterParams(float residualNoiseCap);
  // Fills noiseCurves from the profile's equalizer; each channel's curve is
  // then squared with its factor.
  void BuildNoiseCurves(float factor0, float factor1, float factor2);

  // Denoises a whole image in overlapping tiles on all threads; alpha is
  // copied. False when stopped or refused (an output sharing the source's
  // buffers, a source without pixels); a side under 40 is copied.
  bool Filter(const Image& source, Image& destination, ImageBitDepth outDepth);
  // As Filter, and band image j, when given, receives working channel j's
  // filtered bands 0..2 in its three planes (4 x band + 127.5). A side
  // under 40 gives false with nothing touched.
  bool FilterPreview(const Image& source, Image& destination, ImageBitDepth outDepth, Image* bandImage0 = nullptr,
                     Image* bandImage1 = nullptr, Image* bandImage2 = nullptr);
  // Bands 0..2 of one working channel as an 8-bit three-plane image. False
  // with nothing done for a grey source's channel 1 or 2 or a side under 40,
  // and when stopped.
  bool ComputeFreqImage(const Image& source, int64_t channel, Image& destination);

  // The multi-frame filter (the frame-list mode, run on the calling thread):
  // frames holds 2R + 1 frames of one size and format, R = the frame-list
  // radius (0..5); frame R is filtered with the help of the others into
  // `destination`, allocated like it. Frames are told apart by their content
  // fingerprints (Image::UpdateFingerprint). Pyramids, aligned images and
  // noise corrections are kept for the next call until ReleaseAll, so that
  // a list sliding over a sequence costs one new frame per call. False when
  // refused (logged), when cancelled or when a pass failed; a refused list
  // of frames that do not match one another leaves a copy of frame R in
  // `destination`.
  bool FilterFrames(Image* const* frames, Image& destination);

  // Auto Profile: the uniform-area search, building the profile from an
  // area, fine-tuning from an area or over a whole image, and the
  // uniformity check of a selected area (FilterEngineAreaSearch.cpp,
  // FilterEngineBuildProfile.cpp, FilterEngineFineTune.cpp,
  // FilterEngineAutoFineTune.cpp). Status of FindUniformArea: 0 found, 1
  // none, 2 found but under 128 pixels, 3 not uniform in every channel.
  int32_t FindUniformArea(const Image& image, uint8_t mode, int64_t& x, int64_t& y, int64_t& w, int64_t& h);
  // 1 built, 0 cancelled (the profile then unchanged).
  int32_t BuildProfile(const Image& area, uint8_t resetEqualizer);
  // Before a profile built from an automatically chosen area of `image`
  // (and fine-tuned on it) is used: lowers the band levels of each channel
  // whose finest detail in the area (the profile's sample) is clearly not
  // Gaussian, to the share that is noise, and then, when any level stands
  // clearly above the noise the image's quietest spots show at its
  // brightness (WeakTextureNoise), every equalizer and band level to that
  // bound: texture taken for noise. 1 when it lowered levels that stood
  // well above the image's own noise (the area was doubtful); the caller
  // then warns as for an area that is not uniform
  // (FilterEngineProfileGuard.cpp). A smaller correction returns 0.
  uint8_t LimitProfileToNoise(const Image& image);
  // Measures the current profile again from its stored sample (profiles of
  // older file formats); results in noise/autoprofile/ProfileRebuild.h.
  int32_t RebuildProfile();
  void MeasureBlockDispersion(const float* plane, int64_t width, int64_t height, const BandStatistics& whole,
                              BlockDispersion& out, GrowingMemoryStack* stack);
  // 1 done; 0 cancelled or the area too small to measure (profile unchanged).
  int32_t FineTune(const Image& area, GrowingMemoryStack* stack);
  // mode 0 after a build from this image, 1 a profile from elsewhere, 2
  // measure only (outputs per channel, -1 without a usable bin). stacks:
  // kMaxStacks scratch stacks or null. 1 completed, 0 cancelled or no
  // profile set (nothing changed).
  uint8_t AutoFineTune(const Image& image, int32_t mode, const Image* second, float* outR, float* outG,
                       float* outB, GrowingMemoryStack* stacks);
  // One thread's share of AutoFineTune's blocks.
  uint8_t AutoFineTuneBlocks(const Image& image, const Image* second, int32_t mode, GrowingMemoryStack* stack);
  void CheckAreaUniformity(const Image& area, uint8_t flags[3]);

  std::atomic<float> progress;
  std::atomic<uint8_t> cancelRequested;
  FilterWorker* workers[kMaxWorkers];
  // [RGB channel][band 0 finest .. 3][brightness 0..256]: noise variance.
  float noiseCurves[3][4][257];
  FilterParams params[3];
  NoiseProfile* profile;
  NoiseProfile workProfile;
  const FilterParams* baseParams;
  const FilterPreset* preset;
  MultiFrameSettings* frameList;
  MultiFrameContext* multiFrame;
  TileSplitterA* frameSplitterA;
  TileSplitterB* frameSplitterB;
  float frameChannelScale[3];
  GrowingMemoryStack* frameStacks;  // array of kMaxStacks, owned
  Image* frameImages[kFrameImages];
  uint8_t frameSlotFlags[16];
  Image* frameResult;
  int64_t frameCounters[2];
  int64_t frameStep;
  uint32_t frameSettingsSum;
  FineTuneWorkArea aftState;
  std::atomic<uint8_t> gpuFailed;
};
