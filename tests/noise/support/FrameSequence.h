#pragma once
// Frame sequences for the multi-frame tests: a textured scene that can be
// sampled at any integer shift, frames of it with independent noise, and an
// engine configured with a profile measured from one frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/image/ImageBitDepth.h"
#include "noise/support/SyntheticScene.h"

class Image;

namespace frames {

// Multi-octave value noise on 0..255 around 128, detailed at every scale
// from 2 to 64 samples; the same seed gives the same texture.
float Texture(int64_t x, int64_t y, uint32_t seed);

// The texture as a w x h plane, the content at (x, y) taken from texture
// position (x - dx, y - dy): the plane is the texture moved by (dx, dy).
synthetic::Plane TexturePlane(int64_t w, int64_t h, int64_t dx, int64_t dy, uint32_t seed);

// Three planes (the same grey) plus independent Gaussian noise per plane,
// as an image of `depth` with its content fingerprint computed.
std::unique_ptr<Image> NoisyFrame(const synthetic::Plane& clean, float sigma, uint32_t seed,
                                  ImageBitDepth depth = BitDepth8);

// Raw pointers of a list of frames.
std::vector<Image*> Pointers(const std::vector<std::unique_ptr<Image>>& list, size_t first, size_t count);

}  // namespace frames
