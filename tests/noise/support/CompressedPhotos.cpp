/*
 * Encodes an image to a JPEG in memory and decodes it into a new 8-bit image. The planes are
 * interleaved for libjpeg and split again afterwards. Each half has its own error manager and jump
 * point, and a failure in either ends in a null result.
 */
#include "noise/support/CompressedPhotos.h"

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "core/image/Image.h"
#include "core/imagefiles/JpegErrorExit.h"
#include "noise/support/FilterImages.h"

namespace compressed {

namespace {

// Interleaved RGB rows of the image's three planes (0..255).
std::vector<unsigned char> Interleaved(const Image& image) {
  std::vector<unsigned char> rgb(static_cast<size_t>(image.width * image.height * 3));
  for (int c = 0; c < 3; ++c) {
    const synthetic::Plane p = filterimages::ReadPlane(image, c);
    for (size_t i = 0; i < p.data.size(); ++i) {
      // Clamping comes first because converting an out-of-range float to unsigned char is
      // undefined. Adding 0.5 then rounds: 99.6 becomes 100.1 and is stored as 100.
      const float v = p.data[i] < 0.0f ? 0.0f : (p.data[i] > 255.0f ? 255.0f : p.data[i]);
      rgb[3 * i + static_cast<size_t>(c)] = static_cast<unsigned char>(v + 0.5f);
    }
  }
  return rgb;
}

}  // namespace

std::unique_ptr<Image> JpegRoundTrip(const Image& image, int quality) {
  const std::vector<unsigned char> rgb = Interleaved(image);
  const auto width = static_cast<JDIMENSION>(image.width), height = static_cast<JDIMENSION>(image.height);
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  // Allocated ahead of both jump points, so a jump out of libjpeg does not pass over the vector's
  // construction or destruction.
  std::vector<unsigned char> decoded(rgb.size());
  {
    jpeg_compress_struct c;
    Dovrin::JpegErrorManager error;
    c.err = Dovrin::InstallJpegErrorManager(error);
    if (setjmp(error.recovery)) {
      jpeg_destroy_compress(&c);
      std::free(encoded);
      return nullptr;
    }
    jpeg_create_compress(&c);
    // With a null pointer and size 0 the library allocates the buffer itself using malloc, hence
    // std::free and not delete.
    jpeg_mem_dest(&c, &encoded, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Must follow in_color_space, from which the defaults are chosen.
    jpeg_set_defaults(&c);  // luminance at 2 x 2: colour at half resolution both ways
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
      JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + size_t(c.next_scanline) * width * 3;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
  }
  {
    jpeg_decompress_struct d;
    Dovrin::JpegErrorManager error;
    d.err = Dovrin::InstallJpegErrorManager(error);
    if (setjmp(error.recovery)) {
      jpeg_destroy_decompress(&d);
      std::free(encoded);
      return nullptr;
    }
    jpeg_create_decompress(&d);
    // The decoder reads straight from this buffer, so it is freed only after decompression ends.
    jpeg_mem_src(&d, encoded, size);
    jpeg_read_header(&d, TRUE);
    // Set after the header is read, which fills in the default, and before decompression starts,
    // which uses it.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = decoded.data() + size_t(d.output_scanline) * width * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
  }
  std::free(encoded);
  synthetic::Plane planes[3];
  for (int c = 0; c < 3; ++c) {
    planes[c] = synthetic::Plane(image.width, image.height);
    for (size_t i = 0; i < planes[c].data.size(); ++i) planes[c].data[i] = decoded[3 * i + static_cast<size_t>(c)];
  }
  return filterimages::MakeImage(planes[0], &planes[1], &planes[2], BitDepth8);
}

}  // namespace compressed
