/*
 * Turns a Shot into an EXIF block and puts that block to two uses: parsed into a summary, or
 * embedded in a profile saved to disk. Both go through ExifBlock, so a summary and a file made
 * from the same shot carry the same facts.
 */
#include "noise/support/MatchFixtures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/support/ExifBlockBuilder.h"
#include "noise/profile/NoiseProfile.h"

namespace matching {

namespace {
constexpr uint16_t TagMake = 271;
constexpr uint16_t TagModel = 272;
constexpr uint16_t TagExposureTime = 33434;
constexpr uint16_t TagIso = 34855;
constexpr uint16_t TagPixelX = 40962;
constexpr uint16_t TagPixelY = 40963;
} // namespace

std::vector<uint8_t> ExifBlock(const Shot& shot)
{
    ExifBlockBuilder builder;
    builder.Ascii(TagMake, shot.make).Ascii(TagModel, shot.model);
    builder.ExifShort(TagIso, {shot.iso})
        .ExifRational(TagExposureTime, 1, shot.exposureDenominator)
        .ExifLong(TagPixelX, shot.width)
        .ExifLong(TagPixelY, shot.height);
    return builder.Build();
}

Dovrin::ExifSummary Summary(const Shot& shot)
{
    const std::vector<uint8_t> block = ExifBlock(shot);
    Dovrin::ExifSummary summary;
    summary.Clear();
    // The summary comes from the real parser and not from the shot's fields, so it holds what
    // parsing yields.
    Dovrin::ParseExifBlob(summary, block.data(), block.size());
    return summary;
}

void WriteProfile(const std::string& path, const Shot* shot, uint32_t fingerprint)
{
    NoiseProfile profile;
    profile.Clear();
    profile.hasProfile = 1;
    if (shot != nullptr) {
        const std::vector<uint8_t> block = ExifBlock(*shot);
        profile.exif.Assign(block.data(), block.size());
    }
    profile.sourceFingerprint = fingerprint;
    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for the failure.
    ASSERT_EQ(profile.Save(path.c_str(), false), 0) << path;
}

void SetStamp(const std::string& path, int64_t seconds)
{
    // Access time first, modification time second, both with zero nanoseconds, so equal seconds
    // give equal stamps.
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

} // namespace matching
