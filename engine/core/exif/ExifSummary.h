#pragma once

#include <cstddef>
#include <cstdint>

class TiffDirectory;
class TiffTagEntry;
class TiffImageFile;

namespace Dovrin {

// The device facts of an image's EXIF data. The record is copied byte for
// byte and stored unchanged in the profile matcher's cache file, so its
// layout is fixed (316 bytes, little-endian, every unlisted byte zero): the
// reserved arrays below keep the offsets, and the static checks under the
// struct hold them in place.
struct ExifSummary {
    uint8_t present;                 // 0
    char make[32];                   // 1
    char model[40];                  // 33
    char software[96];               // 73
    uint8_t reserved169[3];
    int32_t height;                  // 172
    int32_t width;                   // 176
    float xResolution;               // 180
    float yResolution;               // 184
    int32_t orientation;             // 188
    uint8_t orientationPresent;      // 192
    uint8_t hasExifDirectory;        // 193
    uint8_t reserved194[6];
    uint8_t flashFired;              // 200
    uint8_t flashPresent;            // 201
    uint8_t reserved202[10];
    float exposureTime;              // 212
    uint8_t exposureTimePresent;     // 216
    uint8_t reserved217[3];
    float fNumber;                   // 220
    uint8_t fNumberPresent;          // 224
    uint8_t reserved225[11];
    int32_t lightSource;             // 236
    uint8_t lightSourcePresent;      // 240
    uint8_t reserved241[3];
    int32_t meteringMode;            // 244
    uint8_t meteringModePresent;     // 248
    uint8_t reserved249[3];
    int32_t exposureProgram;         // 252
    uint8_t exposureProgramPresent;  // 256
    uint8_t reserved257[3];
    int32_t iso;                     // 260
    uint8_t isoPresent;              // 264
    uint8_t reserved265[3];
    float exposureIndex;             // 268
    uint8_t exposureIndexPresent;    // 272
    uint8_t reserved273[3];
    int32_t compressedBitsPerPixel;  // 276; 255 = uncompressed source
    uint8_t compressedBitsPerPixelPresent;  // 280
    uint8_t reserved281[3];
    int32_t sharpness;               // 284; -1 automatic
    uint8_t sharpnessPresent;        // 288
    uint8_t reserved289[3];
    int32_t contrast;                // 292
    uint8_t contrastPresent;         // 296
    uint8_t reserved297[3];
    int32_t saturation;              // 300
    uint8_t saturationPresent;       // 304
    uint8_t reserved305[3];
    int32_t highIsoNoiseReduction;   // 308; -1 unknown
    uint8_t highIsoNoiseReductionPresent;  // 312
    uint8_t reserved313[3];

    // All 316 bytes zero.
    void Clear();

    // Adds what the main directory of an EXIF structure (with its EXIF
    // sub-directory and maker note) holds; nothing for null. The record is
    // not cleared first. Errors of the TIFF library reach the caller; the
    // maker-note readers never raise.
    void FillFromDirectory(TiffDirectory* directory);

    // Texts copied from foreign bytes may lack their terminator: this puts
    // one at the end of each text field, whatever the bytes held.
    void ForceTerminators();
};

static_assert(sizeof(ExifSummary) == 316, "ExifSummary is stored as 316 bytes");
static_assert(offsetof(ExifSummary, height) == 172, "layout");
static_assert(offsetof(ExifSummary, orientationPresent) == 192, "layout");
static_assert(offsetof(ExifSummary, flashFired) == 200, "layout");
static_assert(offsetof(ExifSummary, exposureTime) == 212, "layout");
static_assert(offsetof(ExifSummary, fNumber) == 220, "layout");
static_assert(offsetof(ExifSummary, lightSource) == 236, "layout");
static_assert(offsetof(ExifSummary, iso) == 260, "layout");
static_assert(offsetof(ExifSummary, compressedBitsPerPixel) == 276, "layout");
static_assert(offsetof(ExifSummary, highIsoNoiseReductionPresent) == 312, "layout");

// Fills a summary from an EXIF block held in memory (a TIFF structure, as a
// noise profile stores it). Every error is ignored: the record keeps what was
// filled before it.
void ParseExifBlob(ExifSummary& summary, const uint8_t* data, uint64_t length);

// Closes a read-only TIFF structure and frees its directories; a reader
// that met an error still owns them.
void CloseQuietly(TiffImageFile& file);

// SHORT and LONG as unsigned, SSHORT and SLONG as signed, anything else 0.
int32_t TagIntegerValue(const TiffTagEntry* entry);

}  // namespace Dovrin
