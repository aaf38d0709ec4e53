// The profile matcher's cache file "dnpcache", all integers little-endian,
// texts without NUL:
//   u16 version (1)
//   u16 length and the characters of the matching folder
//   u8 batchMode, u8 batchScanned, u8 rescanRequested
//   u16 folder count; per folder: u16 length, path, i64 stamp
//   u16 profile count; per profile: u16 length, path, i64 stamp,
//       the 316 bytes of the ExifSummary, u32 source fingerprint
//   u32 checksum trailer over everything before it
// The file is only a cache: whatever is wrong with it, the matcher drops it
// and scans the folder again.

#include <cstddef>
#include <cstring>

#include "core/streams/MemFile.h"
#include "noise/match/ProfileMatcher.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache file stores its records as they lie in memory");

namespace {

constexpr size_t MaxTextLength = 0xFFFF;
constexpr size_t MaxEntryCount = 0xFFFF;

void WriteU16(MemFile& stream, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    stream.Write(bytes, 2);
}

void WriteI64(MemFile& stream, int64_t value)
{
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k)
        bytes[k] = uint8_t(uint64_t(value) >> (8 * k));
    stream.Write(bytes, 8);
}

void WriteText(MemFile& stream, const std::string& text)
{
    WriteU16(stream, uint16_t(text.size()));
    stream.Write(text.data(), int64_t(text.size()));
}

bool ReadU16(MemFile& stream, uint16_t& value)
{
    uint8_t bytes[2];
    if (!stream.Read(bytes, 2))
        return false;
    value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool ReadI64(MemFile& stream, int64_t& value)
{
    uint8_t bytes[8];
    if (!stream.Read(bytes, 8))
        return false;
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= uint64_t(bytes[k]) << (8 * k);
    value = int64_t(v);
    return true;
}

bool ReadU32(MemFile& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (!stream.Read(bytes, 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A path of the file. The length is at most 65535, and the read fails before
// anything is allocated when the stream holds fewer bytes. A NUL inside would
// name another file than the one the cache speaks of.
bool ReadText(MemFile& stream, std::string& text)
{
    uint16_t length;
    if (!ReadU16(stream, length) || int64_t(length) > stream.Size() - stream.Position())
        return false;
    text.assign(length, '\0');
    if (length != 0 && !stream.Read(&text[0], length))
        return false;
    return text.find('\0') == std::string::npos;
}

// The record's own rules: reserved bytes zero, flag bytes 0 or 1. The
// trailer misses a few single-bit changes near the end of the file (bit 7 of
// the byte 17 from the end falls in a reserved byte of the last record), so
// a record that breaks them counts as damage too.
bool SummaryWellFormed(const Dovrin::ExifSummary& s)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
    struct Span {
        size_t offset, count;
    };
    const Span reserved[] = {
        {offsetof(Dovrin::ExifSummary, reserved169), sizeof s.reserved169},
        {offsetof(Dovrin::ExifSummary, reserved194), sizeof s.reserved194},
        {offsetof(Dovrin::ExifSummary, reserved202), sizeof s.reserved202},
        {offsetof(Dovrin::ExifSummary, reserved217), sizeof s.reserved217},
        {offsetof(Dovrin::ExifSummary, reserved225), sizeof s.reserved225},
        {offsetof(Dovrin::ExifSummary, reserved241), sizeof s.reserved241},
        {offsetof(Dovrin::ExifSummary, reserved249), sizeof s.reserved249},
        {offsetof(Dovrin::ExifSummary, reserved257), sizeof s.reserved257},
        {offsetof(Dovrin::ExifSummary, reserved265), sizeof s.reserved265},
        {offsetof(Dovrin::ExifSummary, reserved273), sizeof s.reserved273},
        {offsetof(Dovrin::ExifSummary, reserved281), sizeof s.reserved281},
        {offsetof(Dovrin::ExifSummary, reserved289), sizeof s.reserved289},
        {offsetof(Dovrin::ExifSummary, reserved297), sizeof s.reserved297},
        {offsetof(Dovrin::ExifSummary, reserved305), sizeof s.reserved305},
        {offsetof(Dovrin::ExifSummary, reserved313), sizeof s.reserved313},
    };
    for (const Span& span : reserved)
        for (size_t k = 0; k < span.count; ++k)
            if (bytes[span.offset + k] != 0)
                return false;
    const uint8_t flags[] = {s.present,
                             s.orientationPresent,
                             s.hasExifDirectory,
                             s.flashFired,
                             s.flashPresent,
                             s.exposureTimePresent,
                             s.fNumberPresent,
                             s.lightSourcePresent,
                             s.meteringModePresent,
                             s.exposureProgramPresent,
                             s.isoPresent,
                             s.exposureIndexPresent,
                             s.compressedBitsPerPixelPresent,
                             s.sharpnessPresent,
                             s.contrastPresent,
                             s.saturationPresent,
                             s.highIsoNoiseReductionPresent};
    for (uint8_t flag : flags)
        if (flag > 1)
            return false;
    return true;
}

} // namespace

void ProfileMatcher::WriteTo(MemFile& stream)
{
    DVCriticalSectionLock lock(section);
    // Lengths and counts are 16-bit. A cache that does not fit is written as
    // an empty one that asks for a rescan, never with cut lengths that
    // would make the file unreadable or name the wrong files.
    bool fits = folder.size() <= MaxTextLength && folders.size() <= MaxEntryCount
                && profiles.size() <= MaxEntryCount;
    for (const auto& entry : folders)
        fits = fits && entry.first.size() <= MaxTextLength;
    for (const auto& entry : profiles)
        fits = fits && entry.first.size() <= MaxTextLength;

    WriteU16(stream, CacheVersion);
    WriteText(stream, fits ? folder : std::string());
    const uint8_t flags[3] = {batchMode, fits ? batchScanned : uint8_t(0), fits ? rescanRequested : uint8_t(1)};
    stream.Write(flags, 3);
    if (!fits) {
        WriteU16(stream, 0);
        WriteU16(stream, 0);
        stream.AppendChecksum();
        return;
    }
    WriteU16(stream, uint16_t(folders.size()));
    for (const auto& entry : folders) {
        WriteText(stream, entry.first);
        WriteI64(stream, entry.second);
    }
    WriteU16(stream, uint16_t(profiles.size()));
    for (const auto& entry : profiles) {
        WriteText(stream, entry.first);
        WriteI64(stream, entry.second.stamp);
        stream.Write(&entry.second.summary, int64_t(sizeof(Dovrin::ExifSummary)));
        const uint32_t fingerprint = entry.second.sourceFingerprint;
        const uint8_t bytes[4] = {uint8_t(fingerprint), uint8_t(fingerprint >> 8), uint8_t(fingerprint >> 16),
                                  uint8_t(fingerprint >> 24)};
        stream.Write(bytes, 4);
    }
    stream.AppendChecksum();
}

void ProfileMatcher::DropCache()
{
    profiles.clear();
    folders.clear();
    batchScanned = 0;
    cacheChanged = 1;
    rescanRequested = 1;
}

bool ProfileMatcher::ReadFrom(MemFile& stream)
{
    DVCriticalSectionLock lock(section);
    const int64_t size = stream.Size();
    // The smallest file: version, empty folder, flags, two counts, trailer.
    constexpr int64_t MinimumBytes = 2 + 2 + 3 + 2 + 2 + 4;
    if (size < MinimumBytes) {
        DropCache();
        return false;
    }
    stream.Seek(size - 4, false);
    if (!stream.VerifyChecksum()) {
        DropCache();
        return false;
    }
    stream.Seek(0, false);

    uint16_t version = 0;
    std::string readFolder;
    uint8_t flags[3];
    uint16_t folderCount = 0;
    uint16_t profileCount = 0;
    std::map<std::string, int64_t> readFolders;
    std::map<std::string, ProfileInfo> readProfiles;
    bool ok = ReadU16(stream, version) && version == CacheVersion && ReadText(stream, readFolder)
              && stream.Read(flags, 3) && ReadU16(stream, folderCount);
    for (uint16_t k = 0; ok && k < folderCount; ++k) {
        std::string path;
        int64_t stamp = 0;
        ok = ReadText(stream, path) && ReadI64(stream, stamp);
        if (ok)
            readFolders[path] = stamp;
    }
    ok = ok && ReadU16(stream, profileCount);
    for (uint16_t k = 0; ok && k < profileCount; ++k) {
        ProfileInfo info;
        ok = ReadText(stream, info.path) && ReadI64(stream, info.stamp)
             && stream.Read(&info.summary, int64_t(sizeof(Dovrin::ExifSummary)))
             && ReadU32(stream, info.sourceFingerprint) && SummaryWellFormed(info.summary);
        if (ok) {
            // The texts of the record are compared and shown as C texts.
            info.summary.ForceTerminators();
            std::string key = info.path;
            readProfiles[key] = std::move(info);
        }
    }
    // The entries must end exactly at the trailer.
    ok = ok && stream.Position() == size - 4 && stream.VerifyChecksum();
    if (!ok) {
        DropCache();
        return false;
    }
    folder = std::move(readFolder);
    batchMode = flags[0] ? 1 : 0;
    batchScanned = flags[1] ? 1 : 0;
    rescanRequested = flags[2] ? 1 : 0;
    folders.swap(readFolders);
    profiles.swap(readProfiles);
    cacheChanged = 0;
    return true;
}
