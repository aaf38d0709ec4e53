/*
 * Reads camera and image facts from a TIFF directory tree into the flat ExifSummary record.
 * ParseExifBlob opens a memory block and hands its first directory to FillFromDirectory, which
 * works through the main directory, then the EXIF sub-directory and, inside that, the maker note.
 * Later steps depend on earlier ones through the record itself: the maker text picks the
 * maker-note reader, and the exposure index flag decides whether a note may change the ISO. A
 * failed look-up mostly leaves its field alone, so values already in the record can survive and
 * influence these choices.
 */
#include "core/exif/ExifSummary.h"

#include "core/exif/ExifTagValue.h"
#include "core/exif/MakerNote.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffTagEntry.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Dovrin {

namespace {

// Tags of the main directory.
const uint32_t TagImageWidth = 256;
const uint32_t TagImageLength = 257;
const uint32_t TagCompression = 259;
const uint32_t TagMake = 271;
const uint32_t TagModel = 272;
const uint32_t TagOrientation = 274;
const uint32_t TagXResolution = 282;
const uint32_t TagYResolution = 283;
const uint32_t TagResolutionUnit = 296;
const uint32_t TagSoftware = 305;
const uint32_t TagExifIfd = 34665;
// Tags of the EXIF sub-directory.
const uint32_t TagExposureTime = 33434;
const uint32_t TagExposureProgram = 34850;
const uint32_t TagIsoSpeedRatings = 34855;
const uint32_t TagRecommendedExposureIndex = 34866;
const uint32_t TagCompressedBitsPerPixel = 37122;
const uint32_t TagShutterSpeedValue = 37377;
const uint32_t TagApertureValue = 37378;
const uint32_t TagMeteringMode = 37383;
const uint32_t TagLightSource = 37384;
const uint32_t TagFlash = 37385;
const uint32_t TagMakerNote = 37500;
const uint32_t TagPixelXDimension = 40962;
const uint32_t TagPixelYDimension = 40963;
const uint32_t TagExposureIndex = 41493;
const uint32_t TagContrast = 41992;
const uint32_t TagSaturation = 41993;
const uint32_t TagSharpness = 41994;

const uint16_t TypeShort = 3;
const uint16_t TypeLong = 4;
const uint16_t TypeSShort = 8;
const uint16_t TypeSLong = 9;
const uint16_t TypeUndefined = 7;

// Marks an uncompressed source in compressedBitsPerPixel; CompressionText tests for the same
// number, so the two must change together.
const int32_t UncompressedBitsPerPixel = 255;

// Copies at most fieldSize - 1 characters, so a 40-character maker leaves 31 in the 32-byte field.
// No NUL is written and the bytes behind the text keep their old content: a short text ends
// correctly only in a field that was zero there.
void CopyText(char* field, size_t fieldSize, const std::string& text) {
    const size_t n = std::min(text.size(), fieldSize - 1);
    std::memcpy(field, text.data(), n);
}

// An empty text still counts as found: nothing is copied, yet the caller marks the record present.
bool ReadText(const TiffDirectory* d, uint32_t tag, char* field, size_t fieldSize) {
    std::string text;
    if (!ExifTagText(d, tag, text)) return false;
    CopyText(field, fieldSize, text);
    return true;
}

// SHORT or LONG of count 1.
bool ReadShortOrLong(const TiffDirectory* d, uint32_t tag, uint32_t& value) {
    uint16_t s = 0;
    if (ExifTagShort(d, tag, s)) {
        value = s;
        return true;
    }
    // Reached only when the tag is no single SHORT; without a LONG either, value stays as the
    // caller set it.
    return ExifTagLong(d, tag, value);
}

// A SHORT setting into its field, marked present; both untouched without it.
void ReadPresentShort(const TiffDirectory* d, uint32_t tag, int32_t& field, uint8_t& present) {
    uint16_t s = 0;
    if (ExifTagShort(d, tag, s)) {
        field = s;
        present = 1;
    }
}

int32_t CompressedBitsValue(float v) {
    if (v > 0.0f && v < 1.0f) v = 8.0f * v;
    // Converting a float outside the int32_t range is undefined, so such values give 0.
    // float(INT32_MAX) rounds up to 2147483648, which is why the comparison is strict. The negated
    // form also catches NaN, for which both comparisons are false.
    if (!(v > float(INT32_MIN) && v < float(INT32_MAX))) return 0;
    return int32_t(v);
}

// Stops at the first NUL or at the limit, whichever comes first. The cast to unsigned char is
// needed because toupper is undefined for negative values, which bytes above 127 can be as plain
// char.
std::string UpperText(const char* text, size_t limit) {
    std::string t;
    for (size_t i = 0; i < limit && text[i]; ++i) t += char(std::toupper(static_cast<unsigned char>(text[i])));
    return t;
}

// The maker note of the EXIF sub-directory, when the reader recorded where
// it lies and it is UNDEFINED bytes.
bool FindMakerNote(const TiffDirectory* exif, std::vector<uint8_t>& bytes, int64_t& offset) {
    // The offset is required because file offsets stored inside a note can be turned into note
    // indices only by subtracting it.
    if (exif->makerNoteOffset <= 0 || ExifTagType(exif, TagMakerNote) != TypeUndefined) return false;
    if (!ExifTagBytes(exif, TagMakerNote, bytes)) return false;
    offset = exif->makerNoteOffset;
    return true;
}

// Sets the value and its flag together, and the record's own flag too, since DescribeExif returns
// nothing for a record that is not present.
void StoreIso(ExifSummary& s, int32_t iso) {
    s.iso = iso;
    s.isoPresent = 1;
    s.present = 1;
}

// Chooses the reader by searching the upper-cased maker text, so make must be filled first. An
// exposure index blocks the ISO of each maker. Without one, Canon only fills a missing ISO, Nikon
// may also raise a smaller one, and Casio and Pentax replace whatever is there.
void ApplyMakerNotes(ExifSummary& s, const TiffDirectory* exif) {
    // 31 is the size of make less its terminator.
    const std::string maker = UpperText(s.make, 31);
    std::vector<uint8_t> bytes;
    int64_t offset = 0;
    if (!FindMakerNote(exif, bytes, offset)) return;
    const bool bigEndian = exif->io != nullptr && exif->io->bigEndian;
    // The note keeps a pointer into bytes, so the vector must stay alive and unchanged while the
    // readers run.
    const MakerNote note(bytes.data(), bytes.size(), offset, bigEndian);

    if (maker.find("CANON") != std::string::npos) {
        if (!s.isoPresent && !s.exposureIndexPresent) {
            const int32_t iso = ReadCanonIso(note);
            if (iso != 0) StoreIso(s, iso);
        }
    } else if (maker.find("NIKON") != std::string::npos) {
        NikonMakerNoteFacts facts;
        if (ReadNikonMakerNote(note, s.model, facts)) {
            // The larger value wins: a note with 400 replaces a standard ISO of 100 but leaves 800
            // in place.
            if (facts.iso != 0 && !s.exposureIndexPresent && (!s.isoPresent || s.iso < facts.iso))
                StoreIso(s, facts.iso);
            if (facts.sharpening >= 0) {
                s.sharpness = facts.sharpening;
                s.sharpnessPresent = 1;
            } else if (facts.sharpening == -1) {
                // Automatic sharpening is stored as -1 with the flag cleared, and that pair stops
                // FillFromDirectory from reading the standard Sharpness tag afterwards. The start
                // value -2 matches neither branch, so the fields stay as they are and the standard
                // tag can still fill them.
                s.sharpness = -1;
                s.sharpnessPresent = 0;
            }
            if (facts.noiseReduction >= 0) {
                s.highIsoNoiseReduction = facts.noiseReduction;
                s.highIsoNoiseReductionPresent = 1;
            } else {
                s.highIsoNoiseReduction = -1;
                s.highIsoNoiseReductionPresent = 0;
            }
        }
    } else if (maker.find("CASIO") != std::string::npos) {
        const int32_t iso = ReadCasioIso(note);
        if (iso != 0 && !s.exposureIndexPresent) StoreIso(s, iso);
    }
    if (maker.find("PENTAX") != std::string::npos || maker.find("ASAHI") != std::string::npos) {
        const int32_t iso = ReadPentaxIso(note);
        if (iso != 0 && !s.exposureIndexPresent) StoreIso(s, iso);
    }
}

// Takes the first ISO entry, trying SHORT and then LONG, and turns to RecommendedExposureIndex
// only if the record still has no ISO. An ISO already in the record before the call also prevents
// that second look-up.
void ReadIso(ExifSummary& s, const TiffDirectory* e) {
    std::vector<uint32_t> values;
    uint32_t v = 0;
    if (ExifTagUnsignedList(e, TagIsoSpeedRatings, TypeShort, values) ||
        ExifTagUnsignedList(e, TagIsoSpeedRatings, TypeLong, values)) {
        if (!values.empty()) v = values[0];
    }
    // Keeps the low 16 bits of a LONG, so 65636 becomes 100. The results 0 and 65535 are not
    // accepted as a sensitivity.
    v %= 65536;
    if (v != 0 && v != 65535) {
        // Some cameras write the sensitivity divided by 200; a few phone
        // makers really mean their small numbers.
        if (s.make[0] != 0 && std::strstr(s.make, "Apple") == nullptr && v < 50) v *= 200;
        StoreIso(s, int32_t(v));
    }
    if (!s.isoPresent) {
        uint32_t rei = 0;
        // Accepts only what a SHORT cannot hold, such as 102400; the upper bound keeps the cast to
        // int32_t from turning negative.
        if (ExifTagLong(e, TagRecommendedExposureIndex, rei) && rei > 65535 && rei <= uint32_t(INT32_MAX))
            StoreIso(s, int32_t(rei));
    }
}

}  // namespace

// Swallows whatever closeFile throws, so ParseExifBlob still reaches its last step after a failed
// read.
void CloseQuietly(TiffImageFile& file) {
    try {
        file.closeFile();
    } catch (...) {
    }
}

// Zeroes the reserved arrays along with the fields, which the byte-for-byte stored layout
// requires. This works because the struct holds only plain numbers and arrays; a member with a
// constructor or virtual function would break it.
void ExifSummary::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

// Writes only the last byte of each array, so a shorter text keeps its own NUL and a text filling
// the whole array loses its last character.
void ExifSummary::ForceTerminators() {
    make[sizeof(make) - 1] = 0;
    model[sizeof(model) - 1] = 0;
    software[sizeof(software) - 1] = 0;
}

// The entry's C++ class and its TIFF type must agree: a uint16_t entry whose type is not SHORT
// gives 0. A list is another class and gives 0 as well, which FillFromDirectory treats as an
// unknown size.
int32_t TagIntegerValue(const TiffTagEntry* entry) {
    if (entry == nullptr) return 0;
    if (auto s = dynamic_cast<const TiffTagEntryT<uint16_t>*>(entry)) return entry->type == TypeShort ? int32_t(s->value) : 0;
    if (auto l = dynamic_cast<const TiffTagEntryT<uint32_t>*>(entry)) return entry->type == TypeLong ? int32_t(l->value) : 0;
    if (auto ss = dynamic_cast<const TiffTagEntryT<int16_t>*>(entry)) return entry->type == TypeSShort ? int32_t(ss->value) : 0;
    if (auto sl = dynamic_cast<const TiffTagEntryT<int32_t>*>(entry)) return entry->type == TypeSLong ? sl->value : 0;
    return 0;
}

void ExifSummary::FillFromDirectory(TiffDirectory* d) {
    if (d == nullptr) return;
    // The record may arrive with foreign bytes, and texts the directory lacks are kept; ReadIso
    // later runs strstr on make, which needs a NUL inside the array.
    ForceTerminators();

    // 1. Device texts.
    if (ReadText(d, TagMake, make, sizeof(make))) present = 1;
    if (ReadText(d, TagModel, model, sizeof(model))) present = 1;
    if (ReadText(d, TagSoftware, software, sizeof(software))) present = 1;

    // 2. Orientation.
    uint32_t v32 = 0;
    // Only 1 to 8 are accepted. Unlike most fields, orientation is reset when the tag is missing
    // or out of range, so an older value does not survive.
    if (ReadShortOrLong(d, TagOrientation, v32) && v32 >= 1 && v32 <= 8) {
        orientation = int32_t(v32);
        orientationPresent = 1;
    } else {
        orientation = 0;
        orientationPresent = 0;
    }

    // 3. Compression ratio of the main directory.
    float f = 0.0f;
    if (ExifTagFloat(d, TagCompressedBitsPerPixel, f)) {
        compressedBitsPerPixel = CompressedBitsValue(f);
        compressedBitsPerPixelPresent = 1;
    }

    // 4. Size.
    if (width == 0) width = TagIntegerValue(d->getTag(TagImageWidth));
    // Like the width, the height is looked up only while it is 0: a size set beforehand wins, and
    // step 7 tries the EXIF pixel dimensions if this gives 0.
    if (height == 0) height = TagIntegerValue(d->getTag(TagImageLength));

    // 5. Resolution.
    float xr = 0.0f, yr = 0.0f;
    // Both directions are needed; with only one of them the old pair stays.
    if (ExifTagFloat(d, TagXResolution, xr) && ExifTagFloat(d, TagYResolution, yr)) {
        uint16_t unit = 0;
        // Unit 3 is the centimetre in TIFF, so 100 per centimetre becomes 254 per inch. Any other
        // unit, or none, leaves the numbers as read.
        if (ExifTagShort(d, TagResolutionUnit, unit) && unit == 3) {
            xr *= 2.54f;
            yr *= 2.54f;
        }
        xResolution = xr;
        yResolution = yr;
        present = 1;
    }

    // 6. The EXIF sub-directory.
    const TiffDirectory* e = d->getSubDirectory(TagExifIfd, 0);
    if (e != nullptr) {
        hasExifDirectory = 1;

        // 7. Size from the EXIF pixel dimensions.
        if (width == 0) width = TagIntegerValue(e->getTag(TagPixelXDimension));
        if (height == 0) height = TagIntegerValue(e->getTag(TagPixelYDimension));

        // 8. Exposure time, from ShutterSpeedValue only when ExposureTime is
        // absent: missing, or not a single value of a usable type (a present
        // ExposureTime of 0 still stops the shutter value).
        if (ExifTagFloat(e, TagExposureTime, f)) {
            // The value is kept even when it is 0 or negative, but only a positive time raises the
            // flags.
            exposureTime = f;
            if (f > 0.0f) {
                exposureTimePresent = 1;
                present = 1;
            }
        } else if (ExifTagFloat(e, TagShutterSpeedValue, f)) {
            // The shutter value is a base-2 logarithm, so the time is 2 to the power of -f: 7
            // gives 1/128 second. A very large f underflows to 0 as a float and is then not marked
            // present.
            const float t = float(1.0 / std::exp(double(f) * std::log(2.0)));
            exposureTime = t;
            if (t > 0.0f) {
                exposureTimePresent = 1;
                present = 1;
            }
        }

        // 9. Exposure index.
        if (ExifTagFloat(e, TagExposureIndex, f)) {
            exposureIndex = f;
            // Must be set before the maker notes are applied, because ApplyMakerNotes leaves the
            // ISO alone when it finds this flag.
            exposureIndexPresent = 1;
            present = 1;
        }

        // 10, 11. ISO.
        ReadIso(*this, e);

        // 12. Maker notes; their readers never raise.
        if (make[0] != 0) ApplyMakerNotes(*this, e);

        // 13 to 18. Shooting settings.
        ReadPresentShort(e, TagExposureProgram, exposureProgram, exposureProgramPresent);
        ReadPresentShort(e, TagLightSource, lightSource, lightSourcePresent);
        uint16_t s16 = 0;
        if (ExifTagShort(e, TagFlash, s16)) {
            // Any of the three lowest bits counts as fired: 25 gives 1, while 24, with only higher
            // bits set, gives 0.
            flashFired = (s16 & 7) != 0;
            flashPresent = 1;
        }
        // The f-number is 2 to the power of f / 2, so an aperture value of 4 gives 4.0 and 5 about
        // 5.66. Values from 12 up, f/64 and beyond, are ignored, as is NaN.
        if (ExifTagFloat(e, TagApertureValue, f) && f < 12.0f) {
            fNumber = float(std::exp(double(f) * std::log(2.0) / 2.0));
            fNumberPresent = 1;
        }
        ReadPresentShort(e, TagMeteringMode, meteringMode, meteringModePresent);
        // Has to follow the maker notes, whose sharpness or automatic setting takes precedence
        // over the standard tag.
        if (!sharpnessPresent && sharpness != -1) ReadPresentShort(e, TagSharpness, sharpness, sharpnessPresent);
        ReadPresentShort(e, TagContrast, contrast, contrastPresent);
        ReadPresentShort(e, TagSaturation, saturation, saturationPresent);

        // 19. The EXIF directory's compression ratio replaces the main one.
        if (ExifTagFloat(e, TagCompressedBitsPerPixel, f)) {
            compressedBitsPerPixel = CompressedBitsValue(f);
            compressedBitsPerPixelPresent = 1;
        }
    }

    // 20. Uncompressed sources.
    uint16_t compression = 0;
    // Compression 1 means uncompressed in TIFF. This comes last so that the marker replaces a
    // ratio from either directory.
    if (ExifTagShort(d, TagCompression, compression) && compression == 1) {
        compressedBitsPerPixel = UncompressedBitsPerPixel;
        compressedBitsPerPixelPresent = 1;
    }
    ForceTerminators();
}

// Null data, a zero length or one above INT32_MAX leaves the record untouched.
void ParseExifBlob(ExifSummary& summary, const uint8_t* data, uint64_t length) {
    if (data == nullptr || length == 0 || length > uint64_t(INT32_MAX)) return;
    TiffImageFile file;
    try {
        file.openMemory(static_cast<const void*>(data), int64_t(length), "r");
        summary.FillFromDirectory(file.getDirectory(0));
    } catch (...) {
    }
    // Runs after success and failure alike. The summary holds copies, so nothing in it refers to
    // the directories being freed.
    CloseQuietly(file);
    // Repeated here because an exception skips the same call at the end of FillFromDirectory.
    summary.ForceTerminators();
}

}  // namespace Dovrin
