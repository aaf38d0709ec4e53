#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Image files written at test time with libtiff, libjpeg and libpng.

// A fresh folder under the system's temporary folder, removed with its
// files when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

// Writes bytes to a file; false on any failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// The test pattern: a distinct value per (x, y, channel) in each format.
uint8_t Pattern8(int64_t x, int64_t y, int c);
uint16_t Pattern16(int64_t x, int64_t y, int c);
float PatternFloat(int64_t x, int64_t y, int c);

struct TiffSpec {
    uint32_t width = 16;
    uint32_t height = 12;
    uint16_t bits = 8;            // 8, 16, 32, or anything for hostile files
    uint16_t sampleFormat = 1;    // 1 unsigned, 2 signed, 3 float
    uint16_t samples = 1;
    uint16_t photometric = 1;
    uint16_t planar = 1;
    uint16_t compression = 1;
    bool bigEndian = false;
    uint32_t rowsPerStrip = 5;
    bool tiled = false;
    bool writeSampleFormat = true;
    // Extra fields for odd files.
    std::vector<uint8_t> layerData;     // tag 37724 when non-empty
};

// Writes the pattern in the layout that `spec` describes; the samples beyond the pattern's
// colour channels (alpha and extras) get their own pattern too.
bool WriteTiffFile(const std::string& path, const TiffSpec& spec);

struct JpegSpec {
    int width = 40;
    int height = 24;
    int components = 3;           // 1, 3, or 4 (CMYK)
    bool progressive = false;
    int densityUnit = 0;
    int xDensity = 1;
    int yDensity = 1;
    bool writeJfif = true;
    // APPn / COM segments written after the JFIF header, in order.
    std::vector<std::pair<int, std::vector<uint8_t>>> markers;
};

// Writes a smooth gradient; false on failure.
bool WriteJpegFile(const std::string& path, const JpegSpec& spec);

struct PngSpec {
    uint32_t width = 9;
    uint32_t height = 7;
    int bitDepth = 8;
    int colourType = 2;           // PNG colour type
    bool interlaced = false;
    std::vector<uint8_t> palette; // RGB triples for colour type 3
    std::vector<uint8_t> trns;    // palette alpha values
    uint32_t physX = 0, physY = 0;
    int physUnit = -1;            // -1: no pHYs
    // Packed rows exactly as PNG stores them (16-bit samples big-endian).
    std::vector<std::vector<uint8_t>> rows;
};

bool WritePngFile(const std::string& path, const PngSpec& spec);

// A JPEG file's bytes with an APP1 "Exif" segment holding `block` inserted
// right after the SOI marker.
std::vector<uint8_t> JpegWithExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& block,
                                  bool exifHeader = true);

// Sets the inline value of a SHORT or LONG tag of the first directory of a
// little-endian TIFF file held in memory; false when there is no such tag.
bool PatchTiffTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value);
