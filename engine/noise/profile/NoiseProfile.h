#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/profile/BandStatistics.h"
#include "noise/profile/BlockDispersion.h"
#include "noise/profile/ExifBlob.h"
#include "noise/profile/ProfileEqualizer.h"

class BaseStorage;
class Image;
class MemFile;

// One device noise profile: what the noise of one camera or scanner looks
// like, measured on a uniform area of one of its images. The analysis block
// (colourSpace through areaClipped) is one contiguous unit that is copied
// and checksummed whole; its padding is named and kept zero so that the
// checksum depends on the content alone. Copy with operator=, never by
// bytes: the profile owns its coded sample planes and its EXIF blob.
class NoiseProfile
{
public:
    static constexpr int ChannelCount = 3;
    static constexpr int BandStatisticsCount = 6;
    static constexpr int DeviceNameSize = 51;
    static constexpr int ExifTextSize = 501;
    static constexpr uint32_t SamplePlaneTag = 0x6E505301u;

    // Limits of what a profile file may hold (and so what the writer stores).
    static constexpr int32_t MaxSampleSide = 512;
    static constexpr int32_t MaxSamplePlaneBytes = 0x40000;
    static constexpr uint32_t MaxExifBytes = 0xC0000;

    NoiseProfile();
    NoiseProfile(const NoiseProfile& other);
    NoiseProfile& operator=(const NoiseProfile& other);
    ~NoiseProfile();

    // A new, empty profile for the user: empty texts, equalizer reset,
    // hasProfile 0, no sample image, no EXIF, no fingerprint; the checksum
    // is brought up to date. colourSpace and the rest of the analysis block
    // keep their values.
    void Clear();
    // As Clear, but deviceName and exifText keep their texts.
    void ClearData();
    // Recomputes contentChecksum from the analysis block, the points, the
    // texts, the EXIF bytes and the coded sample planes.
    void UpdateChecksum();

    // The analysis block as bytes.
    const uint8_t* AnalysisBlock() const { return reinterpret_cast<const uint8_t*>(&colourSpace); }
    uint8_t* AnalysisBlock() { return reinterpret_cast<uint8_t*>(&colourSpace); }

    // Frees the coded sample planes; hasSample 0.
    void FreeSample();
    // Replaces the sample image with copies of three coded planes of
    // `width` x `height` samples.
    void SetSample(const uint8_t* const planes[ChannelCount], const int32_t sizes[ChannelCount],
                   int32_t width, int32_t height);

    // The .dnp file (NoiseProfileFile.cpp). Save returns 0 written, 1 the
    // file cannot be created, 2 writing failed. Load and ReadFrom return 0
    // loaded, 1 cannot read the file, 2 read error or a size limit exceeded,
    // 3 not a profile file, 4 older than supported, 5 unknown newer format,
    // 6 older format without a sample image.
    int32_t Save(const char* path, bool includeSample) const;
    void WriteTo(MemFile& stream, bool includeSample) const;
    int32_t Load(const char* path, bool& needsRebuild);
    int32_t ReadFrom(BaseStorage& stream, bool& needsRebuild);

    // Decodes the sample image into `image` as sampleWidth x sampleHeight,
    // 8-bit, three planes. Returns false when the profile has no sample or a
    // coded plane is damaged or short (the image then holds what could be
    // decoded, the rest zero).
    bool DecodeSampleImage(Image& image) const;

    // Measures (ProfileMeasures.cpp). Quality: 0..1, 0 without analysis.
    float Quality() const;
    // Summary levels for display: overall, per band 0-3 and per channel of
    // the colour space, the channels adding up in quadrature to the overall.
    void NoiseLevels(float& overall, float perBand[4], float& channel0, float& channel1, float& channel2) const;
    // How far another measurement's RGB noise (its analysis block:
    // bandStats and meanLevel) lies from what this profile predicts at the
    // other's brightness: 0 for a match, 0.5 or more a mismatch.
    float Mismatch(const NoiseProfile& other) const;

    uint8_t* samplePlane[ChannelCount];
    int32_t samplePlaneSize[ChannelCount];
    int32_t sampleWidth;
    int32_t sampleHeight;

    // Analysis block, 4288 bytes.
    int32_t colourSpace;
    BandStatistics bandStats[BandStatisticsCount];
    BlockDispersion blockDispersion[ChannelCount];
    float meanLevel[ChannelCount];
    uint8_t hasProfile;
    uint8_t hasProfilePad[3];
    int32_t scaleCount;
    uint8_t areaClipped[ChannelCount];
    uint8_t areaClippedPad;
    // End of the analysis block.

    ProfileEqualizer equalizer;
    uint8_t hasSample;
    uint32_t sourceFingerprint;
    ExifBlob exif;
    char deviceName[DeviceNameSize];
    char exifText[ExifTextSize];
    uint32_t contentChecksum;

    static constexpr size_t AnalysisBlockSize = 4288;
};

static_assert(offsetof(NoiseProfile, areaClippedPad) + 1 - offsetof(NoiseProfile, colourSpace)
                  == NoiseProfile::AnalysisBlockSize,
              "the analysis block is one contiguous 4288-byte unit");
