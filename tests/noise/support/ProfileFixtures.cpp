/*
 * Makes profile data for tests in two ways: MakeDnp and MakeDfp lay out file bytes by hand, and
 * FillProfile fills a profile object from a random generator. The hand-written layout does not go
 * through the profile's own saving code, so it can serve as an independent reference for reading.
 * DnpBuilder appends each field to one byte buffer, so the order of calls is the file layout.
 * TempDir and the byte helpers handle files on disk.
 */
#include "noise/support/ProfileFixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/streams/BaseStorage.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"

namespace fixtures {

DnpBuilder& DnpBuilder::Raw(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return *this;
}

DnpBuilder& DnpBuilder::U32(uint32_t v)
{
    // Low byte first whatever the host: 0x01020304 is written as 04 03 02 01.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Raw(b, 4);
}

// Each call restarts from the key, so call boundaries are part of the format: one block split over
// two calls gives different bytes. The running value grows by the plain byte, not the scrambled
// one. With key 5, a first byte of 3 is stored as 6 and the next mask is 8 plus the addend, modulo
// 256. Key 0 leaves the data as it is.
DnpBuilder& DnpBuilder::Scrambled(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint8_t k = key;
    for (size_t i = 0; i < n; ++i) {
        bytes.push_back(key ? uint8_t(k ^ p[i]) : p[i]);
        k = uint8_t(k + p[i] + ScrambleAddend);
    }
    return *this;
}

DnpBuilder& DnpBuilder::Header(const char code[3], uint16_t magic, uint8_t flags)
{
    // Twelve bytes in all. The key itself is written plain, since a reader needs it before it can
    // unscramble anything.
    Raw(code, 3).Byte(0).Byte(uint8_t(magic)).Byte(uint8_t(magic >> 8)).Byte(flags).Byte(key);
    return U32(0);
}

float PointScale(int c, int p)
{
    // Multiples of 1/8 are exact in float, so they can be compared for equality: channel 1, point
    // 3 gives 1.875.
    return 0.5f + c + p * 0.125f;
}

static int VersionOf(const std::string& code)
{
    if (code == "20q" || code == "20r")
        return 5;
    if (code == "301")
        return 7;
    // Any code not listed above is laid out as version 8.
    return 8;
}

Bytes MakeDnp(DnpSpec& s)
{
    DnpBuilder b(s.key);
    b.Header(s.code.c_str(), s.magic, s.flags);
    b.Text(s.deviceName).Text(s.exifText).Byte(s.colourSpace);
    const int version = VersionOf(s.code);
    if (version == 8) {
        for (int r = 0; r < 6; ++r) {
            float stats[160];
            // The value tells row and entry apart: with a base of 10, row 2, entry 5 holds 12.005.
            // The dispersion values below are negative for a positive base, so the two tables
            // cannot be confused.
            for (int i = 0; i < 160; ++i)
                stats[i] = s.analysisBase + r + i / 1000.0f;
            b.Scrambled(stats, sizeof stats);
        }
        for (int r = 0; r < 3; ++r) {
            float d[35];
            for (int i = 0; i < 35; ++i)
                d[i] = -s.analysisBase - r - i / 100.0f;
            b.Scrambled(d, sizeof d);
        }
        b.Scrambled(&s.scaleCount, 4);
        // One call per byte, so each flag is masked with the unchanged key.
        for (uint8_t c : s.areaClipped)
            b.Scrambled(&c, 1);
    } else {
        // Versions 7 and 5 get a constant filler of their own block size instead of separate
        // fields.
        Bytes block(version == 7 ? 2400 : 864, 0x77);
        b.Scrambled(block.data(), block.size());
    }
    for (float m : s.meanLevel)
        b.Scrambled(&m, 4);
    for (int c = 0; c < 3; ++c) {
        uint8_t channel[252] = {};
        for (int p = 0; p < 9; ++p) {
            // A point takes 28 bytes: five floats at 0, the count at 20, three flags at 24 to 26
            // and a last byte left zero. Nine points make the 252 bytes of a channel.
            uint8_t* q = channel + 28 * p;
            float v[5] = {PointScale(c, p), 1.5f, 0.75f, 2.0f, 1.0f + p};
            std::memcpy(q, v, 20);
            // Unique over all points, 0 to 26: channel 2, point 4 gets 22.
            int32_t count = c * 9 + p;
            std::memcpy(q + 20, &count, 4);
            q[24] = uint8_t(p & 1);
            // The three flags follow different patterns (odd points, the whole of channel 1, the
            // last point), so swapped fields show up.
            q[25] = uint8_t(c == 1);
            q[26] = uint8_t(p == 8);
        }
        b.Scrambled(channel, sizeof channel);
    }
    b.Scrambled("\x01", 1);
    if (s.flags & 1) {
        b.U32(uint32_t(s.sampleWidth)).U32(uint32_t(s.sampleHeight));
        for (int c = 0; c < 3; ++c) {
            if (s.samplePlanes[c].empty()) {
                Bytes plane(size_t(s.sampleWidth) * size_t(s.sampleHeight));
                for (size_t i = 0; i < plane.size(); ++i)
                    plane[i] = uint8_t(i * (c + 3));
                Bytes coded(plane.size() * 2 + 16);
                coded.resize(size_t(SampleImageCodec::Encode(plane.data(), int64_t(plane.size()),
                                                              coded.data(), int64_t(coded.size()))));
                // Stored back into the spec, which is why it is taken by non-const reference: the
                // caller can compare the coded planes with what is read later.
                s.samplePlanes[c] = coded;
            }
            // Length and coded samples are written unscrambled, unlike the EXIF block below, where
            // only the length is plain.
            b.U32(uint32_t(s.samplePlanes[c].size())).Raw(s.samplePlanes[c].data(), s.samplePlanes[c].size());
        }
    }
    if (s.flags & 2) {
        b.U32(uint32_t(s.exif.size()));
        b.Scrambled(s.exif.data(), s.exif.size());
    }
    // Version 5 data ends without a fingerprint.
    if (version >= 7)
        b.U32(s.fingerprint);
    return b.bytes;
}

Bytes MakeDfp(const char code[3], uint16_t magic, const Bytes& body)
{
    Bytes out(code, code + 3);
    out.push_back(0);
    out.push_back(uint8_t(magic));
    out.push_back(uint8_t(magic >> 8));
    // Eight zero bytes complete a 14-byte header, and the body follows unchanged.
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The same generator state gives the same profile. Every field draws from the one generator in
// sequence, so adding or moving a draw changes the fields after it. A negative width means no
// sample image.
void FillProfile(NoiseProfile& p, std::mt19937& rng, int32_t width, int32_t height)
{
    std::uniform_real_distribution<float> value(-1.0f, 300.0f);
    p.colourSpace = int32_t(rng() % 3);
    for (auto& stats : p.bandStats)
        for (float& e : stats.entry)
            e = value(rng);
    for (auto& d : p.blockDispersion)
        for (float& e : d.entry)
            e = value(rng);
    for (float& m : p.meanLevel)
        m = value(rng);
    p.hasProfile = 1;
    p.scaleCount = int32_t(rng() % 5);
    for (uint8_t& c : p.areaClipped)
        c = uint8_t(rng() & 1);
    for (auto& channel : p.equalizer.points)
        for (EqPoint& point : channel) {
            point.scale = value(rng);
            for (float& f : point.bandFactor)
                f = value(rng);
            point.measureCount = int32_t(rng() % 7);
            point.autoFilled = uint8_t(rng() & 1);
            point.clipped = uint8_t(rng() & 1);
            point.suspect = uint8_t(rng() & 1);
        }
    p.equalizer.mergeMode = KeepLower;
    // The two escaped bytes are one UTF-8 letter, so the name is not pure ASCII.
    std::strcpy(p.deviceName, "Camera \xc3\xa9 one");
    std::strcpy(p.exifText, "f/2.8 ISO 3200");
    p.sourceFingerprint = uint32_t(rng());
    Bytes exif(100 + rng() % 200);
    for (uint8_t& e : exif)
        e = uint8_t(rng());
    p.exif.Assign(exif.data(), exif.size());
    if (width >= 0) {
        Bytes coded[3];
        const uint8_t* planes[3];
        int32_t sizes[3];
        for (int c = 0; c < 3; ++c) {
            Bytes plane(size_t(width) * size_t(height));
            for (uint8_t& v : plane)
                v = uint8_t(rng());
            // Room for data that grows when coded: 1000 samples get 1116 bytes, then the buffer is
            // cut to the coded size.
            coded[c].resize(plane.size() * 11 / 10 + 16);
            coded[c].resize(size_t(SampleImageCodec::Encode(plane.data(), int64_t(plane.size()),
                                                            coded[c].data(), int64_t(coded[c].size()))));
            // Taken after the last resize, which could otherwise move the data; the buffers live
            // until SetSample returns.
            planes[c] = coded[c].data();
            sizes[c] = int32_t(coded[c].size());
        }
        p.SetSample(planes, sizes, width, height);
    }
    // Comes last, once every field has its final value.
    p.UpdateChecksum();
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dovrin-noise-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself. If it fails, path stays empty and the
    // destructor removes nothing.
    if (char* made = mkdtemp(pattern.data()))
        path = made;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

} // namespace fixtures
