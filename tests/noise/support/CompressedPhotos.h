#pragma once
// Photographs as most cameras and phones hand them over: through a JPEG of
// the given quality with its colour subsampled to half resolution both
// ways (4:2:0), decoded again, in memory.

#include <memory>

class Image;

namespace compressed {

// The three planes of an 8-bit image through such a JPEG; null when
// libjpeg fails.
std::unique_ptr<Image> JpegRoundTrip(const Image& image, int quality);

}  // namespace compressed
