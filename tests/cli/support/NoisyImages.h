#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

// An 8-bit RGB picture, samples interleaved row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint8_t At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// A clean test picture: a flat grey field over the left half (where a
// uniform area can be found), smooth colour ramps and a few hard bars on
// the right.
RgbImage CleanPicture(int width, int height);
// The picture with Gaussian noise of the given deviation added to every
// sample (clamped to 0..255); the same seed gives the same noise.
RgbImage AddNoise(const RgbImage& clean, double sigma, unsigned seed);
// Root mean square difference over all samples; the sizes must agree.
double RmsDifference(const RgbImage& a, const RgbImage& b);

// Device facts for a hand-built EXIF block.
struct ExifFacts {
    std::string make;
    std::string model;
    int iso = 0; // 0 for none
};
// The TIFF structure of a small EXIF block: IFD0 with Make and Model and an
// EXIF sub-directory with ISOSpeedRatings.
std::vector<uint8_t> ExifTiffBytes(const ExifFacts& facts);

void WritePng(const std::string& path, const RgbImage& image);
// 16-bit PNG (each sample times 257), in colour or as grey (the first
// channel).
void WritePng16(const std::string& path, const RgbImage& image, bool grey);
// JPEG with an "Exif" APP1 segment when exif is not empty.
void WriteJpeg(const std::string& path, const RgbImage& image, int quality,
               const std::vector<uint8_t>& exif = {});
// Uncompressed little-endian 8-bit RGB TIFF; Make and Model when given and
// an ImageDescription of `descriptionBytes` characters when not 0.
void WriteTiff(const std::string& path, const RgbImage& image, const ExifFacts& facts = {},
               size_t descriptionBytes = 0);

// What the engine's loader reads back from an image file.
struct LoadedImage {
    int code = -1;      // the load result, 0 on success
    int width = 0;
    int height = 0;
    int bitDepth = -1;  // 0 8-bit, 1 16-bit, 2 float
    bool exifPresent = false;
    std::string model;
    int iso = 0;
    RgbImage rgb8;      // samples on the 0..255 scale, rounded
};
LoadedImage LoadImage(const std::string& path);

// Sets a file's access and modification times (seconds since 1970).
void SetFileTime(const std::string& path, long long seconds);
long long FileModifyTime(const std::string& path);

} // namespace clitest
