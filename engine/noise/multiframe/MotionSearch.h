#pragma once
// Block motion between two grey pyramids: a coarse-to-fine search with a
// logarithmic search per 16 x 16 block, predictions and candidate vectors
// carried down from the coarser level, and a refinement on a 32 x 32 window
// where the prediction is about as good as the best match.

#include <atomic>
#include <cstdint>

#include "noise/multiframe/BlockMotion.h"

class MultiFrameContext;
struct FramePyramid;
struct PaddedPlane;

// Costs are unsigned 64-bit values; this one marks an invalid cost.
constexpr uint64_t kInvalidCost = 0xFFFFFFFFu;

// Cost of a block: a at the reference, b in the other level, same stride.
using BlockCostFn = uint32_t (*)(const uint8_t* a, const uint8_t* b, int64_t stride);

// The cost of a 32 x 32 block: BlockSAD16 over its four quadrants.
uint32_t SAD32(const uint8_t* a, const uint8_t* b, int64_t stride);

// Whether `a` is within 15 % of `b`: a < 1.15 b, exactly, in 64 bits.
inline bool WithinFifteenPercent(uint64_t a, uint64_t b) { return 100 * a < 115 * b; }

// Searches `level` for the best place of a block of blockSize (16 or 32)
// whose reference samples are at refBlock (rows level.stride apart): steps
// around the best position so far, halving the step until it is 0. Returns
// the cost at the start (kInvalidCost when the start is not allowed; the
// outputs are then the start and an invalid cost).
uint64_t LogSearch(const PaddedPlane& level, const uint8_t* refBlock, int64_t blockSize, BlockCostFn costFn,
                   int64_t startX, int64_t startY, int64_t step, int64_t& outX, int64_t& outY, uint64_t& outCost);

// Searches blocks taken from `counter` until it reaches blockCount. The
// blocks' positions, predictions and candidates are set beforehand.
void SearchBlocks(MultiFrameContext* context, const PaddedPlane& otherLevel, const PaddedPlane& refLevel,
                  int64_t blockCount, std::atomic<int64_t>* counter, BlockMotion* blocks);

// Block positions of a level of w x h samples with bx x by blocks: the last
// column and row are moved inwards so that every block lies inside.
void SetBlockPositions(BlockMotion* blocks, int64_t bx, int64_t by, int64_t w, int64_t h);

// Carries the vectors of a level (cbx x cby blocks) down to the next finer
// level (fbx x fby blocks): four doubled candidates and a bilinear
// prediction per block.
void CarryVectorsDown(const BlockMotion* coarse, int64_t cbx, int64_t cby, BlockMotion* fine, int64_t fbx, int64_t fby);

// Mean cost of the valid blocks, -1 when none is valid.
int64_t MeanBlockCost(const BlockMotion* blocks, int64_t count);

// Searches the levels from topLevel down to bottomLevel of the context's
// current slot. blockArrays[L]: the blocks of level L (those of topLevel
// prepared by the caller); levelCosts[L] receives each level's mean cost.
void MotionSearchLevels(MultiFrameContext& context, const FramePyramid& other, const FramePyramid& reference,
                        BlockMotion* const* blockArrays, int64_t* levelCosts, int64_t topLevel, int64_t bottomLevel);
