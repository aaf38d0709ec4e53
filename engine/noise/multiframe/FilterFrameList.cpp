/*
 * Filters one frame of a sequence with the help of its neighbours. For a radius of 1 or more, the
 * neighbours are aligned into images kept in the engine, frames to leave out are flagged, a first
 * tile pass merges the rest with the reference and fills the weight plane, and a second tile pass
 * filters the merged image spatially. With radius 0 the spatial pass runs on the reference itself.
 * Splitters, images, curves and counters stay in the engine between calls and are renewed when the
 * frame size or the settings checksum changes, so two calls on one engine must not overlap.
 */
#include "noise/multiframe/FilterFrameList.h"

#include <algorithm>
#include <cmath>

#include "core/errors/ErrorLog.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/streams/Checksum.h"
#include "gpu/GPUSettings.h"
#include "noise/filter/FilterCrew.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/filter/TileSplitterB.h"
#include "noise/multiframe/FrameExclusion.h"
#include "noise/multiframe/MultiFrameContext.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/multiframe/RunMultiFrame.h"
#include "noise/preset/FilterPreset.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagWeightPlane = 0x4D465750;
constexpr int64_t kTileSide = 96;

// One tile pass over `splitter`: T - 1 workers in `mode` and the calling
// thread. The AND of every share's result.
bool TilePass(FilterEngine& engine, int32_t mode, const Image& source, Image& destination, float* weightPlane,
              TileSplitter& splitter, GrowingMemoryStack* stacks) {
  // G threads at most run on GPUs; with use-only-GPU (and devices in use)
  // no thread beyond them takes part.
  const int64_t gpuThreads = GPUThreadCount();
  int64_t threads = CallThreadCount();
  if (gpuThreads > 0 && ActiveGPUSettings.useOnlyGPU != 0) threads = std::min(threads, gpuThreads);
  // Must come before the first worker starts, because from then on the shares draw their tiles
  // from this one splitter.
  splitter.PrepareHandOut(gpuThreads, threads);
  FilterCrew crew(engine);
  // Worker k gets stack k + 1 and the calling thread keeps stack 0, so no two threads share
  // scratch memory. With 4 threads, k runs from 0 to 2 and the workers hold stacks 1 to 3.
  for (int64_t k = 0; k + 1 < threads; ++k) {
    FilterWorker* worker = crew.Add();
    // Running short of workers is not a failure: tiles are handed out on demand, so the threads
    // that did start take the remaining ones.
    if (worker == nullptr) break;
    worker->mode = mode;
    worker->engine = &engine;
    worker->source = &source;
    worker->destination = &destination;
    worker->weightPlane = weightPlane;
    worker->stack = &stacks[k + 1];
    worker->splitter = &splitter;
    crew.Start(worker);
  }
  Image* const none[3] = {nullptr, nullptr, nullptr};
  return crew.RunShareAndWait([&] {
    if (mode == fwmMultiFrameTiles) {
      return FilterWorker::MultiFrameTileShare(engine, source, destination, weightPlane, splitter, &stacks[0]);
    }
    return FilterWorker::TileShare(engine, source, destination, weightPlane, none, splitter, &stacks[0]);
  });
}

}  // namespace

bool FilterFrameList(FilterEngine& engine, const Image* const* ordered, Image& output, GrowingMemoryStack* stacks) {
  const MultiFrameSettings& settings = *engine.frameList;
  const int32_t R = settings.radius;
  // The bound also protects the fixed arrays below: radius 5 gives 10 other frames, the full
  // length of levelCosts and fingerprints.
  if (R < 0 || R > MultiFrameSettings::kMaxRadius) {
    LogError("Error: Incorrect Input Data. Frame is not filtered.", nullptr, -1);
    return false;
  }
  const int64_t others = 2 * int64_t(R);
  const Image& reference = *ordered[0];
  const int64_t width = reference.width;
  const int64_t height = reference.height;

  // The kept objects, made on first use.
  if (engine.frameSplitterB == nullptr) {
    engine.frameSplitterB = new TileSplitterB();
    // A stored width of 0 cannot match a real frame, which forces the Setup calls below for the
    // new splitter.
    engine.frameCounters[0] = 0;
  }
  if (engine.frameSplitterA == nullptr) {
    engine.frameSplitterA = new TileSplitterA();
    engine.frameCounters[0] = 0;
  }
  if (engine.multiFrame == nullptr) {
    // Published atomically: FilterEngine::Cancel may read it from another
    // thread.
    __atomic_store_n(&engine.multiFrame, new MultiFrameContext(), __ATOMIC_RELEASE);
  }
  MultiFrameContext& context = *engine.multiFrame;

  // Curves and parameters follow the profile, preset and settings.
  const uint32_t F = engine.profile->contentChecksum + 1u + ComputeChecksum(engine.preset, sizeof(FilterPreset)) +
                     ComputeChecksum(&settings, sizeof(MultiFrameSettings));
  // The stored sum is replaced only after both passes have run. A call that stops early leaves the
  // old one, so a repeat with the same new settings rebuilds the curves and parameters.
  const bool changed = F != engine.frameSettingsSum;
  if (changed) {
    // Channel scales learned under other settings are dropped, and the curves restart from the
    // neutral scale 1.
    for (float& s : engine.frameChannelScale) s = 1.0f;
    engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
    // The cap falls as more frames are averaged: radius 1 gives sqrt(2.28) / 3, about 0.503, and
    // radius 2 gives sqrt(3.56) / 5, about 0.377.
    engine.ComputeFilterParams(ResidualNoiseCap(R));
  }

  // Splitters and images for this frame size.
  if (width != engine.frameCounters[0] || height != engine.frameCounters[1] || changed) {
    // A settings change enters this block even at an unchanged size, because the margin depends on
    // the preset and a larger radius needs more images.
    const int64_t margin = engine.preset->veryLowFreq != 0 ? 32 : 16;
    engine.frameSplitterB->Setup(width, height, kTileSide, kTileSide, margin, 0, 0, width, height);
    // With a margin of 8 on both sides, a 96 pixel tile is padded to 112 x 112, the area the CPU
    // combination reserves at the least.
    engine.frameSplitterA->Setup(width, height, kTileSide, kTileSide, 8, 0, 0, width, height);
    for (int64_t k = 0; k < others; ++k) {
      if (engine.frameImages[k] == nullptr) engine.frameImages[k] = new Image();
    }
    if (R != 0 && engine.frameResult == nullptr) engine.frameResult = new Image();
    engine.frameCounters[0] = width;
    engine.frameCounters[1] = height;
    engine.frameStep = 1;
  }

  if (engine.PollCancel()) return false;

  bool result = true;
  bool sceneChange = false;
  // Lives until the function returns, since the weight plane written by the combination is read
  // again by the spatial pass. The calling thread's shares stack their own scratch on top of it.
  ScratchFrame weightFrame(&stacks[0]);
  float* weightPlane = nullptr;
  const Image* spatialSource = &reference;
  if (R >= 1) {
    // The temporal pass: align the other frames to the reference.
    weightFrame.Allocate(kTagWeightPlane, &weightPlane, width * height * int64_t(sizeof(float)), nullptr);
    int64_t levelCosts[10][16];
    // Skipping the reference makes index k mean the same frame in frameImages, levelCosts,
    // fingerprints and frameSlotFlags.
    const bool ran = RunMultiFrame(context, ordered + 1, engine.frameImages, reference, reference.layoutCode, others,
                                   levelCosts, stacks);
    // Passed on before the early return, so that a GPU failure is recorded even when the alignment
    // did not succeed.
    if (context.gpuFailed.load() != 0) engine.SetGPUFailed();
    if (engine.PollCancel() || !ran) return false;

    // Which frames take part, and whether the scene changed.
    uint32_t fingerprints[10];
    for (int64_t k = 0; k < others; ++k) fingerprints[k] = ordered[k + 1]->contentFingerprint;
    // Has to precede the combination, which skips each slot whose flag is 1.
    ExcludeFrames(fingerprints, reference.contentFingerprint, levelCosts, others, engine.frameSlotFlags);
    sceneChange = SceneChanged(levelCosts, others);

    // Combine them with the reference where they agree within the noise.
    Image& combined = *engine.frameResult;
    combined.Allocate(width, height, reference.bitDepth == BitDepth8 ? BitDepth8 : BitDepthFloat, reference.singlePlane,
                      false, false);
    result = TilePass(engine, fwmMultiFrameTiles, reference, combined, weightPlane, *engine.frameSplitterA, stacks);
    if (engine.PollCancel() || !result) return false;
    spatialSource = &combined;
  }

  // The noise is measured again now and then during a sequence, and on
  // every call for a while after a scene change.
  if (sceneChange) engine.frameStep = -20;
  // Read once here so that a cancelled call skips the measurement and then leaves before the
  // spatial pass.
  const bool stopped = engine.PollCancel();
  if (settings.autoFineTune != 0 && reference.layoutCode != 2 && !stopped) {
    if (RemeasureDue(engine.frameStep)) {
      // A channel that stays at -1 was not measured; it keeps its old scale and counts as a
      // failure below.
      float ratios[3] = {-1.0f, -1.0f, -1.0f};
      const Image* second = R >= 1 ? engine.frameImages[0] : nullptr;
      int64_t failures = 0;
      if (engine.AutoFineTune(reference, 2, second, &ratios[0], &ratios[1], &ratios[2], stacks) == 1) {
        for (int c = 0; c < 3; ++c) {
          if (ratios[c] >= 0.0f && std::isfinite(ratios[c])) {
            // Moves 30 percent of the way to the new ratio, so a single odd measurement has
            // limited effect: a scale of 1.0 and a ratio of 2.0 give 1.3.
            engine.frameChannelScale[c] = 0.3f * ratios[c] + 0.7f * engine.frameChannelScale[c];
          } else {
            ++failures;
          }
        }
        // The new curves reach the spatial pass of this same call, whereas the combination above
        // already ran with the previous ones.
        engine.BuildNoiseCurves(engine.frameChannelScale[0], engine.frameChannelScale[1], engine.frameChannelScale[2]);
      }
      FinishRemeasureStep(engine.frameStep, failures);
    } else {
      FinishRemeasureStep(engine.frameStep, 0);
    }
  }

  // The spatial pass, with the weights of the combination.
  if (stopped || engine.PollCancel()) return false;
  engine.SetProgress(0.0f);
  // With radius 0 there is no weight plane, and the null pointer tells the pass so.
  const bool spatial = TilePass(engine, fwmTiles, *spatialSource, output, R >= 1 ? weightPlane : nullptr,
                                *engine.frameSplitterB, stacks);
  result = result && spatial;

  engine.frameSettingsSum = F;
  // A cancel that arrives during the last pass still turns the result into false, although the
  // settings sum is already stored.
  return result && !engine.PollCancel();
}
