#pragma once
// Photographs for the Auto Profile tests, built in code: fine fur-like
// texture (overlapping discs 1 to 6 pixels across), smooth shading without a
// flat patch, and camera noise whose strength grows with brightness and
// which demosaicing has made correlated between neighbours and channels.

#include <cstdint>
#include <memory>

#include "noise/support/SyntheticScene.h"

class Image;

namespace textured {

struct Photo {
  synthetic::Plane clean[3];
  synthetic::Plane noisy[3];
};

// Zero-mean fine texture of discs 1 to 6 pixels in radius, their levels
// spread evenly over `contrast` levels.
synthetic::Plane FurTexture(int64_t width, int64_t height, float contrast, uint32_t seed);

// Fur edge to edge: a brownish coat, each channel its own share of the
// texture, over a gentle brightness gradient.
void FurPlanes(int64_t width, int64_t height, float contrast, uint32_t seed, synthetic::Plane clean[3]);

// Brush strokes: the fur's texture with a strength that varies from spot
// to spot (a smooth random field about 25 pixels across, from none to
// about three times the contrast), as paint or foliage lies thicker here
// and thinner there; same coat and gradient as FurPlanes.
void PatchyFurPlanes(int64_t width, int64_t height, float contrast, uint32_t seed, synthetic::Plane clean[3]);

// A brick wall: courses of bricks brickW x brickH, every other course
// shifted by half a brick, with joints of 2 pixels; each brick its own tone
// within contrast / 2, the joints contrast darker, and fine grain
// (FurTexture) of contrast / 2 over all: texture that lives mostly in the
// coarser bands. Zero mean about 0, like FurTexture.
synthetic::Plane BrickWall(int64_t width, int64_t height, int64_t brickW, int64_t brickH, float contrast,
                           uint32_t seed);
// A brick wall and the white noise over it, as the tests tabulate them.
struct BrickWallCase {
  int64_t brickW, brickH;
  float contrast, sigma;
};

// Smooth shading, curved everywhere (no flat patch), in columns [x0, x1).
void ShadePlanes(int64_t x0, int64_t x1, synthetic::Plane clean[3]);

// Camera noise: sigma^2 = a + b x level per sample, one shared part in the
// three channels and a 3 x 3 demosaic-like blur of half of it; unit variance
// before the brightness scaling.
void AddCameraNoise(const synthetic::Plane clean[3], float a, float b, uint32_t seed, synthetic::Plane noisy[3]);

// A grey picture: three planes of `level` plus `texture` (when given) in all
// three alike, each plus white noise of `sigma` of its own, as an 8-bit
// image. Grey has no colour, so whatever colour the picture holds is noise.
std::unique_ptr<Image> GreyPicture(int64_t width, int64_t height, float level, const synthetic::Plane* texture,
                                   float sigma, uint32_t seed);

// An 8-bit three-plane image of the planes (rounded and clamped).
std::unique_ptr<Image> ToImage8(const synthetic::Plane planes[3]);

// PSNR in dB of an image's three planes against clean planes (clamped to
// 0..255 first, as an 8-bit photograph would be).
double Psnr(const Image& image, const synthetic::Plane clean[3]);
// Mean absolute difference of two images' three planes.
double MeanAbsDifference(const Image& a, const Image& b);

}  // namespace textured
