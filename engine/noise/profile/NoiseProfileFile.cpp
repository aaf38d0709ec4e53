// The device noise profile file (.dnp).
//
// Header, 12 bytes:
//   0  3  version code of the current row of the version table ("502")
//   3  1  0
//   4  2  magic 0xA38C, little-endian
//   6  1  flags: bit 0 sample image follows, bit 1 EXIF block follows,
//         bit 2 bit 3 is meaningful, bit 3 hasProfile
//   7  1  key byte of the scrambled items (0: stored plain)
//   8  4  0
// Body, all integers little-endian; "scrambled" items each restart the
// rolling scrambler from the key byte:
//   deviceName with NUL (at most 51 bytes), exifText with NUL (at most 501),
//   colourSpace (1 byte, 0..2),
//   bandStats 0..5 (640 bytes each, scrambled, one item per record),
//   blockDispersion R, G, B (140 bytes each, scrambled per record),
//   scaleCount (i32, scrambled), areaClipped R, G, B (scrambled per byte),
//   meanLevel R, G, B (f32, scrambled per value),
//   equalizer points R, G, B (252 bytes each, scrambled per channel),
//   the byte 1 (scrambled, ignored on reading),
//   [flag bit 0] u32 sampleWidth, u32 sampleHeight, then per plane u32 size
//   and the coded bytes (plain), at most 512 x 512 and 0x40000 bytes a plane,
//   [flag bit 1] u32 EXIF length (plain, at most 0xC0000), the bytes
//   (scrambled as one item),
//   u32 sourceFingerprint.
// Formats "20q" and "20r" replace the items from bandStats to areaClipped by
// one scrambled 864-byte block, "301" by a 2400-byte block; only "301" has
// the fingerprint. They load marked for a rebuild from their sample image.
//
// The scrambler stores k XOR b for each plain byte b and then advances its
// running key k := k + b + ScrambleAddend (8-bit arithmetic). The addend is
// part of this format: files written with a non-zero key can only be read
// back with the same value.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "core/memory/Memory.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/BaseStorage.h"
#include "core/streams/Checksum.h"
#include "core/streams/MemFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/ProfileVersion.h"
#include "noise/profile/SampleImageCodec.h"

// Records go to the file as they lie in memory: the format is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "profile and preset files assume a little-endian host");

static_assert(ScrambleAddend == 0x5D, "the scrambler's addend is fixed by the profile file format");

namespace {

constexpr uint16_t ProfileMagic = 0xA38C;
constexpr uint8_t FlagSample = 1;
constexpr uint8_t FlagExif = 2;
constexpr uint8_t FlagHasProfileValid = 4;
constexpr uint8_t FlagHasProfile = 8;
constexpr int64_t HeaderBytes = 12;
constexpr int64_t OldBlockBytes20 = 864;
constexpr int64_t OldBlockBytes301 = 2400;
constexpr int64_t InitialStreamBytes = 0x40000;
constexpr uint32_t RecodeTag = 0x6E505302u;

// The largest file the current format can produce; nothing longer is read.
constexpr int64_t MaxProfileFileBytes =
    HeaderBytes + NoiseProfile::DeviceNameSize + NoiseProfile::ExifTextSize + 1
    + NoiseProfile::BandStatisticsCount * int64_t(sizeof(BandStatistics))
    + NoiseProfile::ChannelCount * int64_t(sizeof(BlockDispersion)) + 4 + 3 + 3 * 4
    + 3 * ProfileEqualizer::ChannelBytes + 1 + 8 + 3 * (4 + int64_t(NoiseProfile::MaxSamplePlaneBytes))
    + 4 + int64_t(NoiseProfile::MaxExifBytes) + 4;

void WriteU32(MemFile& stream, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.Write(bytes, 4);
}

// An equalizer value that is not finite, or so large that the noise curves
// overflow, would turn every filtered sample into NaN: such a point marks a
// damaged file. Measurements are ratios to the profile's own noise (refused
// beyond the bound when measured) and hand-set points stay inside the graph.
bool PlausibleEqualizerValue(float v)
{
    return std::isfinite(v) && std::fabs(v) <= EqPoint::MaxMagnitude;
}

bool ReadU32(BaseStorage& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (!stream.Read(bytes, 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A block of the memory manager freed on scope exit.
struct Block {
    explicit Block(int64_t size) : data(static_cast<uint8_t*>(Malloc(size, RecodeTag))) {}
    ~Block() { Free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* data;
};

// A coded sample as it goes into the file.
struct StoredSample {
    const uint8_t* planes[NoiseProfile::ChannelCount] = {};
    int32_t sizes[NoiseProfile::ChannelCount] = {};
    int32_t width = 0;
    int32_t height = 0;
};

bool SampleFitsFile(const NoiseProfile& profile)
{
    if (profile.sampleWidth > NoiseProfile::MaxSampleSide || profile.sampleHeight > NoiseProfile::MaxSampleSide)
        return false;
    for (int c = 0; c < NoiseProfile::ChannelCount; ++c)
        if (profile.samplePlaneSize[c] > NoiseProfile::MaxSamplePlaneBytes)
            return false;
    return true;
}

// Codes the top-left side x side pixels of the profile's sample into
// `coded` (three buffers of MaxSamplePlaneBytes + 1). False when a plane
// would not fit the file's limit.
bool RecodeTopLeft(const NoiseProfile& profile, int32_t side, uint8_t* const coded[], StoredSample& out)
{
    const int64_t width = profile.sampleWidth;
    const int32_t cropWidth = std::min(profile.sampleWidth, side);
    const int32_t cropHeight = std::min(profile.sampleHeight, side);
    // Decoding is sequential, so the top rows need only the start of a plane.
    Block rows(width * cropHeight);
    Block crop(int64_t(cropWidth) * cropHeight);
    for (int c = 0; c < NoiseProfile::ChannelCount; ++c) {
        SampleImageCodec::Decode(profile.samplePlane[c], profile.samplePlaneSize[c], rows.data,
                                 width * cropHeight);
        for (int32_t y = 0; y < cropHeight; ++y)
            std::memcpy(crop.data + int64_t(y) * cropWidth, rows.data + y * width, size_t(cropWidth));
        const int64_t n = SampleImageCodec::Encode(crop.data, int64_t(cropWidth) * cropHeight, coded[c],
                                                   NoiseProfile::MaxSamplePlaneBytes + 1);
        if (n > NoiseProfile::MaxSamplePlaneBytes)
            return false;
        out.planes[c] = coded[c];
        out.sizes[c] = static_cast<int32_t>(n);
    }
    out.width = cropWidth;
    out.height = cropHeight;
    return true;
}

void WriteText(MemFile& stream, const char* text, int capacity)
{
    // At most capacity - 1 characters and the NUL, so the reader's field
    // always holds what was written.
    const size_t length = strnlen(text, size_t(capacity - 1));
    stream.Write(text, int64_t(length));
    const char nul = '\0';
    stream.Write(&nul, 1);
}

} // namespace

void NoiseProfile::WriteTo(MemFile& stream, bool includeSample) const
{
    // The key only has to be non-zero; deriving it from the content keeps the
    // writer deterministic, so the same profile always gives the same bytes.
    const uint32_t h = ComputeChecksum(AnalysisBlock(), AnalysisBlockSize) ^ StringChecksum(deviceName);
    uint8_t key = uint8_t(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
    if (key == 0)
        key = 0x6B;

    // A sample larger than the reader accepts (the builder keeps the whole
    // area) is stored as its top-left part, 512 x 512 at most and 256 x 256
    // when a plane still codes too long: every saved profile loads again, and
    // a rebuild only measures the top-left 256 x 256.
    StoredSample sample;
    Block coded0(includeSample && hasSample ? MaxSamplePlaneBytes + 1 : 0);
    Block coded1(includeSample && hasSample ? MaxSamplePlaneBytes + 1 : 0);
    Block coded2(includeSample && hasSample ? MaxSamplePlaneBytes + 1 : 0);
    const bool writeSample = includeSample && hasSample;
    if (writeSample) {
        if (SampleFitsFile(*this)) {
            for (int c = 0; c < ChannelCount; ++c) {
                sample.planes[c] = samplePlane[c];
                sample.sizes[c] = samplePlaneSize[c];
            }
            sample.width = sampleWidth;
            sample.height = sampleHeight;
        } else {
            uint8_t* const coded[ChannelCount] = {coded0.data, coded1.data, coded2.data};
            if (!RecodeTopLeft(*this, MaxSampleSide, coded, sample))
                RecodeTopLeft(*this, MaxSampleSide / 2, coded, sample);
        }
    }
    // An EXIF block the reader would refuse is left out rather than cut.
    const bool writeExif = exif.length != 0 && exif.length <= MaxExifBytes;

    uint8_t header[HeaderBytes] = {};
    std::memcpy(header, ProfileVersionCode[ProfileCurrentVersion], 3);
    header[4] = uint8_t(ProfileMagic & 0xFF);
    header[5] = uint8_t(ProfileMagic >> 8);
    header[6] = uint8_t((writeSample ? FlagSample : 0) | (writeExif ? FlagExif : 0) | FlagHasProfileValid
                        | (hasProfile == 1 ? FlagHasProfile : 0));
    header[7] = key;
    stream.Write(header, HeaderBytes);

    WriteText(stream, deviceName, DeviceNameSize);
    WriteText(stream, exifText, ExifTextSize);
    const uint8_t space = uint8_t(colourSpace);
    stream.Write(&space, 1);
    for (const BandStatistics& stats : bandStats)
        stream.WriteScrambled(&stats, sizeof stats, key);
    for (const BlockDispersion& dispersion : blockDispersion)
        stream.WriteScrambled(&dispersion, sizeof dispersion, key);
    stream.WriteScrambled(&scaleCount, sizeof scaleCount, key);
    for (uint8_t clipped : areaClipped)
        stream.WriteScrambled(&clipped, 1, key);
    for (float level : meanLevel)
        stream.WriteScrambled(&level, sizeof level, key);
    for (const auto& channel : equalizer.points)
        stream.WriteScrambled(channel, ProfileEqualizer::ChannelBytes, key);
    const uint8_t one = 1;
    stream.WriteScrambled(&one, 1, key);

    if (writeSample) {
        WriteU32(stream, uint32_t(sample.width));
        WriteU32(stream, uint32_t(sample.height));
        for (int c = 0; c < ChannelCount; ++c) {
            WriteU32(stream, uint32_t(sample.sizes[c]));
            stream.Write(sample.planes[c], sample.sizes[c]);
        }
    }
    if (writeExif) {
        WriteU32(stream, uint32_t(exif.length));
        stream.WriteScrambled(exif.data, int64_t(exif.length), key);
    }
    WriteU32(stream, sourceFingerprint);
}

int32_t NoiseProfile::Save(const char* path, bool includeSample) const
{
    MemFile stream(InitialStreamBytes, &DefaultStandardAllocator);
    WriteTo(stream, includeSample);
    return stream.SaveFile(path);
}

int32_t NoiseProfile::ReadFrom(BaseStorage& stream, bool& needsRebuild)
{
    uint8_t header[HeaderBytes];
    if (!stream.Read(header, HeaderBytes))
        return 2;
    const int32_t index = ProfileVersionIndex(header);
    const bool magic = (uint16_t(header[4]) | uint16_t(header[5]) << 8) == ProfileMagic;
    if (magic) {
        if (index < 0)
            return 5;
    } else if (index < 0 || index > 2) {
        return 3;
    }
    if (index <= 1)
        return 4;

    NoiseProfile loaded;
    if (!stream.ReadCString(loaded.deviceName, DeviceNameSize)
        || !stream.ReadCString(loaded.exifText, ExifTextSize))
        return 2;
    uint8_t space;
    if (!stream.Read(&space, 1))
        return 2;
    if (index < 5)
        return 4;
    // The index selects tables of conversion functions.
    if (space > 2)
        return 2;
    loaded.colourSpace = space;

    const uint8_t flags = header[6];
    const uint8_t key = header[7];
    if (index == 5 || index == 6 || index == 7) {
        const int64_t blockBytes = index == 7 ? OldBlockBytes301 : OldBlockBytes20;
        uint8_t discard[OldBlockBytes301];
        if (!stream.ReadScrambled(discard, blockBytes, key))
            return 2;
    } else {
        for (BandStatistics& stats : loaded.bandStats)
            if (!stream.ReadScrambled(&stats, sizeof stats, key))
                return 2;
        for (BlockDispersion& dispersion : loaded.blockDispersion)
            if (!stream.ReadScrambled(&dispersion, sizeof dispersion, key))
                return 2;
        if (!stream.ReadScrambled(&loaded.scaleCount, sizeof loaded.scaleCount, key))
            return 2;
        for (uint8_t& clipped : loaded.areaClipped)
            if (!stream.ReadScrambled(&clipped, 1, key))
                return 2;
    }
    for (float& level : loaded.meanLevel)
        if (!stream.ReadScrambled(&level, sizeof level, key))
            return 2;
    for (auto& channel : loaded.equalizer.points) {
        if (!stream.ReadScrambled(channel, ProfileEqualizer::ChannelBytes, key))
            return 2;
        for (EqPoint& point : channel) {
            point.pad = 0;
            if (!PlausibleEqualizerValue(point.scale))
                return 2;
            for (float factor : point.bandFactor)
                if (!PlausibleEqualizerValue(factor))
                    return 2;
        }
    }
    uint8_t ignored;
    if (!stream.ReadScrambled(&ignored, 1, key))
        return 2;

    if (flags & FlagSample) {
        uint32_t width, height;
        if (!ReadU32(stream, width) || !ReadU32(stream, height))
            return 2;
        if (width > uint32_t(MaxSampleSide) || height > uint32_t(MaxSampleSide))
            return 2;
        loaded.sampleWidth = int32_t(width);
        loaded.sampleHeight = int32_t(height);
        for (int c = 0; c < ChannelCount; ++c) {
            uint32_t size;
            if (!ReadU32(stream, size) || size > uint32_t(MaxSamplePlaneBytes))
                return 2;
            // Owned by `loaded` from here, so every early return frees it.
            loaded.samplePlane[c] = static_cast<uint8_t*>(Malloc(size, SamplePlaneTag));
            loaded.samplePlaneSize[c] = int32_t(size);
            if (!stream.Read(loaded.samplePlane[c], size))
                return 2;
        }
        loaded.hasSample = 1;
    }
    if (flags & FlagExif) {
        uint32_t length;
        if (!ReadU32(stream, length) || length > MaxExifBytes)
            return 2;
        loaded.exif.Allocate(length);
        if (!stream.ReadScrambled(loaded.exif.data, length, key))
            return 2;
    }
    if (index >= 7 && !ReadU32(stream, loaded.sourceFingerprint))
        return 2;

    *this = loaded;
    if (index == ProfileCurrentVersion) {
        needsRebuild = false;
        hasProfile = (flags & FlagHasProfileValid) ? ((flags & FlagHasProfile) ? 1 : 0) : 1;
        return 0;
    }
    hasProfile = 0;
    if (hasSample) {
        needsRebuild = true;
        return 0;
    }
    needsRebuild = false;
    return 6;
}

int32_t NoiseProfile::Load(const char* path, bool& needsRebuild)
{
    int32_t result;
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = 1;
    } else if (info.st_size > MaxProfileFileBytes) {
        // Longer than any profile can be: refuse it before reading it.
        result = 2;
    } else {
        MemFile stream(&DefaultStandardAllocator);
        result = stream.LoadFile(path) ? ReadFrom(stream, needsRebuild) : 1;
    }
    UpdateChecksum();
    return result;
}
