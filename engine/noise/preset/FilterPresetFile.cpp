/*
 * Converts a FilterPreset to and from its file image by way of a stream in memory. Saving builds
 * the header and record in a MemFile first and then stores that in one step. Loading checks the
 * file's kind and size, reads it into a MemFile and hands it to ReadFilterPreset, which judges the
 * header before the record and assigns the caller's preset last.
 */
#include "noise/preset/FilterPresetFile.h"

#include <cstddef>
#include <cstring>
#include <sys/stat.h>

#include "core/memory/StandardAllocator.h"
#include "core/streams/BaseStorage.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/ProfileVersion.h"

// Records go to the file as they lie in memory: the format is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "profile and preset files assume a little-endian host");

namespace {

constexpr uint16_t PresetMagic = 0x2DFA;
constexpr uint16_t ProfileMagic = 0xA38C;
constexpr int64_t HeaderBytes = 14;
constexpr int64_t RecordBytes = sizeof(FilterPreset);
// "20q" and "20r" presets end before the option bytes of later versions.
constexpr int64_t OldRecordBytes = 84;
constexpr int64_t MaxPresetFileBytes = HeaderBytes + RecordBytes;
constexpr int64_t InitialStreamBytes = 128;

} // namespace

int32_t WriteFilterPreset(const FilterPreset& preset, MemFile* stream)
{
    if (stream == nullptr)
        return 1;
    // Zero-filled so that byte 3 and bytes 6 to 13, which nothing below sets, go out as zeros.
    uint8_t header[HeaderBytes] = {};
    std::memcpy(header, ProfileVersionCode[ProfileCurrentVersion], 3);
    header[4] = uint8_t(PresetMagic & 0xFF);
    header[5] = uint8_t(PresetMagic >> 8);
    stream->Write(header, HeaderBytes);
    // The pad bytes are cleared in a copy because the caller's preset is const.
    FilterPreset record = preset;
    record.pad[0] = record.pad[1] = record.pad[2] = 0;
    stream->Write(&record, RecordBytes);
    return 0;
}

int32_t SaveFilterPreset(const FilterPreset& preset, const char* path)
{
    MemFile stream(InitialStreamBytes, &DefaultStandardAllocator);
    WriteFilterPreset(preset, &stream);
    return stream.SaveFile(path);
}

int32_t ReadFilterPreset(FilterPreset& preset, BaseStorage* stream)
{
    if (stream == nullptr)
        return 2;
    uint8_t header[HeaderBytes];
    if (!stream->Read(header, HeaderBytes))
        return 2;
    // The index is needed before the magic can be judged, since only some versions may carry the
    // profile's magic. A file with neither magic gives 3 even when its version code is unknown.
    const int32_t index = ProfileVersionIndex(header);
    uint16_t magic = uint16_t(header[4] | header[5] << 8);
    // Early presets were written with the profile's magic.
    if (index <= 5 && magic == ProfileMagic)
        magic = PresetMagic;
    if (magic != PresetMagic)
        return 3;
    if (index < 0)
        return 5;
    if (index < 5)
        return 4;

    // Zeroed so that the bytes a short old record does not supply are defined.
    uint8_t record[RecordBytes] = {};
    if (index == 5 || index == 6) {
        if (!stream->Read(record, OldRecordBytes))
            return 2;
        // The 84 bytes end at offset 83, so the three options at 81 to 83 were just read and are
        // overwritten on purpose. The gate at 84 lies beyond them and would stay 0 without the
        // last assignment.
        record[offsetof(FilterPreset, highResolution)] = 0;
        record[offsetof(FilterPreset, reducedQuality)] = 0;
        record[offsetof(FilterPreset, sharpenUnlimited)] = 0;
        record[offsetof(FilterPreset, wideEnergyGate)] = 1;
    } else {
        if (!stream->Read(record, RecordBytes))
            return 2;
    }
    // The record is judged in a local copy, so a refused one leaves the caller's preset untouched.
    FilterPreset read;
    std::memcpy(static_cast<void*>(&read), record, RecordBytes);
    read.pad[0] = read.pad[1] = read.pad[2] = 0;
    if (!read.IsPlausible())
        return 2;
    preset = read;
    return 0;
}

int32_t LoadFilterPreset(FilterPreset& preset, const char* path)
{
    struct stat info;
    // The null test comes first so that stat never gets a null path. Directories and pipes are
    // refused along with missing files.
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return 1;
    // Longer than any preset: refuse it before reading it.
    if (info.st_size > MaxPresetFileBytes)
        return 2;
    MemFile stream(&DefaultStandardAllocator);
    if (!stream.LoadFile(path))
        return 1;
    return ReadFilterPreset(preset, &stream);
}
