#pragma once

#include "core/imagefiles/ImageIO.h"

#include <cstdint>
#include <string>
#include <vector>

// Helpers of the image saving tests.

// Allocates w x h pixels and fills every plane (and the alpha plane) with a
// pattern that differs per pixel and channel and reaches both ends of the
// format's range.
void FillSavePattern(::Image& image, int64_t w, int64_t h, ::ImageBitDepth depth, bool grey,
                     bool alpha);

// Every sample of the colour planes (and of the alpha planes when
// `withAlpha`) equal, and the same layout.
bool SamePixels(const ::Image& a, const ::Image& b, bool withAlpha);

// The names in a folder, without "." and "..", sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Gives `image` the EXIF data of a TIFF structure held in memory (its first
// directory, as a TIFF source would carry it) and its summary.
bool GiveExif(Dovrin::ImageIO& image, const std::vector<uint8_t>& block);

// A small EXIF block: make, model, resolution and an EXIF sub-directory
// with ISO 400, an exposure time and pixel dimensions 9999 x 7777.
std::vector<uint8_t> CameraExifBlock();
