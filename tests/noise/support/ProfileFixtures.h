#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class NoiseProfile;

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Assembles .dnp bytes field by field, independently of the engine's
// writer, scrambling with the format's rolling scrambler.
class DnpBuilder
{
public:
    explicit DnpBuilder(uint8_t key) : key(key) {}
    DnpBuilder& Raw(const void* data, size_t n);
    DnpBuilder& Byte(uint8_t b) { return Raw(&b, 1); }
    DnpBuilder& U32(uint32_t v);
    DnpBuilder& Text(const std::string& s) { return Raw(s.c_str(), s.size() + 1); }
    DnpBuilder& Scrambled(const void* data, size_t n);
    DnpBuilder& Header(const char code[3], uint16_t magic, uint8_t flags);
    Bytes bytes;
    uint8_t key;
};

// The parts of a hand-made profile file; every value distinct and known.
struct DnpSpec {
    std::string code = "502";
    uint16_t magic = 0xA38C;
    uint8_t flags = 0x0F;
    uint8_t key = 0x3C;
    std::string deviceName = "Test camera";
    std::string exifText = "ISO 800, 1/60 s";
    uint8_t colourSpace = 2;
    float analysisBase = 0.25f;   // bandStats entry i of record r: base + r + i / 1000
    int32_t scaleCount = 3;
    uint8_t areaClipped[3] = {1, 0, 1};
    float meanLevel[3] = {40.5f, 128.0f, 200.25f};
    int32_t sampleWidth = 7;
    int32_t sampleHeight = 5;
    Bytes samplePlanes[3];        // coded bytes; filled by MakeDnp when empty
    Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    uint32_t fingerprint = 0xCAFEF00D;
};

// Index of `code` in the version table used to pick the body layout.
Bytes MakeDnp(DnpSpec& spec);

// Filter preset bytes: 14-byte header and `body`.
Bytes MakeDfp(const char code[3], uint16_t magic, const Bytes& body);

// The value of equalizer point p of channel c in hand-made files.
float PointScale(int c, int p);

// A profile with every field set from the generator, a coded sample of
// width x height (random pixels) and an EXIF block.
void FillProfile(NoiseProfile& profile, std::mt19937& rng, int32_t width, int32_t height);

// Bytes of a file; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// A fresh folder for one test, removed with its contents at destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

} // namespace fixtures
