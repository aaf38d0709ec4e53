/*
 * Handles construction, copying, clearing and the checksum of a noise profile that owns three
 * heap-allocated sample planes. Assignment frees the old planes, copies the analysis block and
 * texts as bytes and duplicates the planes through SetSample. The clearing methods finish with
 * UpdateChecksum, whereas SetSample and FreeSample leave contentChecksum as it was, so a caller
 * that changes the sample through them has to update it afterwards.
 */
#include "noise/profile/NoiseProfile.h"

#include <cstring>

#include "core/memory/Memory.h"
#include "core/streams/Checksum.h"

NoiseProfile::NoiseProfile()
{
    for (int c = 0; c < ChannelCount; ++c) {
        samplePlane[c] = nullptr;
        samplePlaneSize[c] = 0;
    }
    sampleWidth = 0;
    sampleHeight = 0;
    // Zero the whole analysis block, padding included: it is checksummed
    // and written as it stands.
    std::memset(AnalysisBlock(), 0, AnalysisBlockSize);
    // Must follow the memset, because colourSpace is the first field of the zeroed block.
    colourSpace = 1;
    hasSample = 0;
    sourceFingerprint = 0;
    std::memset(deviceName, 0, sizeof deviceName);
    std::memset(exifText, 0, sizeof exifText);
    equalizer.Reset();
    contentChecksum = 0;
}

// Runs the default constructor first: assignment calls FreeSample, which would otherwise free
// uninitialised plane pointers.
NoiseProfile::NoiseProfile(const NoiseProfile& other) : NoiseProfile()
{
    *this = other;
}

NoiseProfile& NoiseProfile::operator=(const NoiseProfile& other)
{
    // Self-assignment would free the planes it is about to copy.
    if (this == &other)
        return *this;
    FreeSample();
    std::memcpy(AnalysisBlock(), other.AnalysisBlock(), AnalysisBlockSize);
    equalizer = other.equalizer;
    // FreeSample has already set hasSample to 0, so a source without a sample leaves none here
    // either.
    if (other.hasSample)
        SetSample(other.samplePlane, other.samplePlaneSize, other.sampleWidth, other.sampleHeight);
    exif = other.exif;
    sourceFingerprint = other.sourceFingerprint;
    std::memcpy(deviceName, other.deviceName, sizeof deviceName);
    std::memcpy(exifText, other.exifText, sizeof exifText);
    contentChecksum = other.contentChecksum;
    return *this;
}

NoiseProfile::~NoiseProfile()
{
    FreeSample();
}

void NoiseProfile::FreeSample()
{
    for (int c = 0; c < ChannelCount; ++c) {
        Free(samplePlane[c]);
        // Nulled so that a later call, or the destructor, does not free the same plane twice.
        samplePlane[c] = nullptr;
        samplePlaneSize[c] = 0;
    }
    sampleWidth = 0;
    sampleHeight = 0;
    hasSample = 0;
}

void NoiseProfile::SetSample(const uint8_t* const planes[ChannelCount],
                             const int32_t sizes[ChannelCount], int32_t width, int32_t height)
{
    uint8_t* copies[ChannelCount] = {};
    int32_t copySizes[ChannelCount] = {};
    // Copy first: the planes may be this profile's own.
    for (int c = 0; c < ChannelCount; ++c) {
        // A negative size counts as 0, and a plane of size 0 is never read.
        copySizes[c] = sizes[c] > 0 ? sizes[c] : 0;
        copies[c] = static_cast<uint8_t*>(Malloc(copySizes[c], SamplePlaneTag));
        if (copySizes[c] > 0)
            std::memcpy(copies[c], planes[c], static_cast<size_t>(copySizes[c]));
    }
    FreeSample();
    for (int c = 0; c < ChannelCount; ++c) {
        samplePlane[c] = copies[c];
        samplePlaneSize[c] = copySizes[c];
    }
    sampleWidth = width > 0 ? width : 0;
    sampleHeight = height > 0 ? height : 0;
    // Has to come after FreeSample, which resets the flag.
    hasSample = 1;
}

void NoiseProfile::ClearData()
{
    equalizer.Reset();
    hasProfile = 0;
    FreeSample();
    exif.Clear();
    sourceFingerprint = 0;
    // Comes last, because hasProfile, the points, the EXIF bytes and the planes all enter the sum.
    UpdateChecksum();
}

void NoiseProfile::Clear()
{
    // The texts go first, since ClearData ends by summing them.
    std::memset(deviceName, 0, sizeof deviceName);
    std::memset(exifText, 0, sizeof exifText);
    ClearData();
}

void NoiseProfile::UpdateChecksum()
{
    // The texts are read as C strings; never let a full field run on.
    deviceName[DeviceNameSize - 1] = '\0';
    exifText[ExifTextSize - 1] = '\0';
    // Each part is checksummed separately and added modulo 2^32. sampleWidth, sampleHeight and
    // sourceFingerprint stay out, so changing only those leaves the result the same.
    uint32_t sum = 1;
    sum += ComputeChecksum(AnalysisBlock(), AnalysisBlockSize);
    sum += ComputeChecksum(equalizer.points[0], ProfileEqualizer::ChannelBytes);
    sum += ComputeChecksum(equalizer.points[1], ProfileEqualizer::ChannelBytes);
    sum += 1;
    sum += ComputeChecksum(equalizer.points[2], ProfileEqualizer::ChannelBytes);
    sum += StringChecksum(deviceName);
    sum += StringChecksum(exifText);
    if (exif.length != 0)
        sum += ComputeChecksum(exif.data, static_cast<int64_t>(exif.length));
    if (hasSample)
        for (int c = 0; c < ChannelCount; ++c)
            sum += ComputeChecksum(samplePlane[c], samplePlaneSize[c]);
    contentChecksum = sum;
}
