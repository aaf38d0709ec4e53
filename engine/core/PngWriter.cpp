/*
 * Encodes an image's separate colour and alpha planes as a non-interlaced PNG through libpng,
 * keeping 8-bit samples and writing deeper ones as 16 bits. WritePngImage checks the image, opens
 * the output and owns the PngWriteState; EncodePng sets the header, lets SetChunks add resolution
 * and metadata, then has FillRow interleave one row at a time. Errors in libpng jump from PngError
 * back into EncodePng, so what needs release sits in the state, which WritePngImage frees on
 * success and failure alike. The output is committed only after a complete encode.
 */
#include "core/ImageEncoders.h"

#include "core/ImageIO.h"
#include "core/ImageSaveCode.h"
#include "core/Memory.h"
#include "core/SafeOutputFile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <png.h>

namespace Dovrin {

namespace {

const int DefaultCompressionLevel = 6;
const int MaxKeywordLength = 79;

// Everything the libpng part touches lives here, outside the function that
// sets the recovery point, so that a jump back skips no destructor.
struct PngWriteState {
    // The pointers start as null so that WritePngImage can release the state however far EncodePng
    // got. info carries what is written ahead of the pixels, endInfo what follows them.
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint8_t* row = nullptr;
    std::vector<png_text> texts;
    std::vector<png_text> textsAfter;
    std::vector<png_unknown_chunk> unknown;
    std::vector<png_unknown_chunk> unknownAfter;
};

// libpng requires that an error handler does not return. The jump lands at the setjmp in
// EncodePng, which reports SaveEncoderFailed; the message text is dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

uint16_t FloatToWord(float v) {
    // The 0..255 scale onto 16 bits, rounded, clamped; NaN gives 0.
    const float w = v * 257.0f + 0.5f;
    // The test is negated because w > 0 is false for NaN, which sends NaN here as well. In range,
    // 1.0 gives 257.5 and is cut to 257, while 255.0 gives 65535.5 and is capped at 65535 below.
    if (!(w > 0.0f)) return 0;
    if (w >= 65535.0f) return 65535;
    return uint16_t(w);
}

// A keyword libpng accepts as it is: 1 to 79 Latin-1 printable characters
// without leading, trailing or doubled spaces. Others would make libpng fail
// the whole file, so such a text is left out.
bool UsableKeyword(const char* key) {
    if (key == nullptr) return false;
    const size_t n = std::strlen(key);
    if (n == 0 || n > size_t(MaxKeywordLength) || key[0] == ' ' || key[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (!((c >= 32 && c <= 126) || c >= 161)) return false;
        if (c == ' ' && key[i + 1] == ' ') return false;
    }
    return true;
}

// Appends the usable texts in source order; a null source adds nothing. Entries borrow the
// source's pointers, so the metadata has to outlive the libpng call that takes them.
void CollectTexts(const PngTextChunk* source, int32_t count, std::vector<png_text>& out) {
    for (int32_t i = 0; source != nullptr && i < count; ++i) {
        const PngTextChunk& t = source[i];
        const bool known = t.compression == PNG_TEXT_COMPRESSION_NONE || t.compression == PNG_TEXT_COMPRESSION_zTXt ||
                           t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
        if (!known || !UsableKeyword(t.key)) continue;
        png_text entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.compression = t.compression;
        entry.key = t.key;
        entry.text = t.text;
        entry.text_length = t.text != nullptr ? std::strlen(t.text) : 0;
        entry.lang = t.language;
        entry.lang_key = t.translatedKey;
        out.push_back(entry);
    }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Chunks that the reader did not interpret are copied only when the PNG
// rules allow it for an image whose pixels may have changed: ancillary
// (first letter lower case), with the reserved bit clear (third letter upper
// case) and safe to copy (fourth letter lower case).
bool CopyableChunk(const PngUnknownChunk& c) {
    for (int i = 0; i < 4; ++i)
        if (!IsLetter(c.name[i])) return false;
    // With all four bytes known to be letters, one comparison tells the case. By these tests tEXt
    // would pass, while gAMA fails on its upper-case fourth letter.
    const bool ancillary = c.name[0] >= 'a';
    const bool reservedClear = c.name[2] <= 'Z';
    const bool safeToCopy = c.name[3] >= 'a';
    return ancillary && reservedClear && safeToCopy && (c.size == 0 || c.data != nullptr) &&
           c.size < PNG_UINT_31_MAX;
}

void CollectUnknown(const PngUnknownChunk* source, int32_t count, png_byte location,
                    std::vector<png_unknown_chunk>& out) {
    for (int32_t i = 0; source != nullptr && i < count; ++i) {
        const PngUnknownChunk& c = source[i];
        if (!CopyableChunk(c)) continue;
        png_unknown_chunk entry;
        std::memset(&entry, 0, sizeof(entry));
        std::memcpy(entry.name, c.name, 4);
        entry.name[4] = 0;
        entry.data = c.data;
        entry.size = size_t(c.size);
        entry.location = location;
        out.push_back(entry);
    }
}

void SetTime(png_structp png, png_infop info, const PngTime& t) {
    png_time time;
    time.year = t.year;
    time.month = t.month;
    time.day = t.day;
    time.hour = t.hour;
    time.minute = t.minute;
    time.second = t.second;
    // libpng refuses impossible dates with an error; such a stamp is dropped.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour > 23 || time.minute > 59 ||
        time.second > 60)
        return;
    png_set_tIME(png, info, &time);
}

// Zero marks a resolution that cannot be expressed. For example, 72 dpi is 2834.65 pixels per
// metre, which the added 0.5 rounds to 2835.
uint32_t PixelsPerMetre(float dpi) {
    if (!std::isfinite(dpi) || dpi <= 0.0f) return 0;
    const double ppm = double(dpi) * 100.0 / 2.54 + 0.5;
    return ppm >= double(PNG_UINT_31_MAX) ? PNG_UINT_31_MAX : uint32_t(ppm);
}

void SetChunks(ImageIO& image, bool keepMetadata, PngWriteState& s) {
    const PngMetadata* m = image.png;
    // The resolution is the image's own; a source pHYs that gives the same
    // resolution is written as it was, so its exact values survive.
    uint32_t rx = PixelsPerMetre(image.xResolution);
    uint32_t ry = PixelsPerMetre(image.yResolution);
    int unit = PNG_RESOLUTION_METER;
    // The source value is converted to dpi and must match exactly: 2835 per metre matches an
    // xResolution of about 72.009, not one of 72. A source pHYs without a unit gives only the
    // pixel aspect ratio and takes precedence over the image's resolution.
    if (m != nullptr && m->resolutionPresent && m->resolutionUnit == PNG_RESOLUTION_METER &&
        float(m->resolutionX * 2.54 / 100.0) == image.xResolution &&
        float(m->resolutionY * 2.54 / 100.0) == image.yResolution) {
        rx = m->resolutionX;
        ry = m->resolutionY;
    } else if (m != nullptr && m->resolutionPresent && m->resolutionUnit == PNG_RESOLUTION_UNKNOWN) {
        rx = m->resolutionX;
        ry = m->resolutionY;
        unit = PNG_RESOLUTION_UNKNOWN;
    }
    if (rx > 0 && ry > 0 && rx <= PNG_UINT_31_MAX && ry <= PNG_UINT_31_MAX) png_set_pHYs(s.png, s.info, rx, ry, unit);
    // Without keepMetadata only what describes the pixels written here goes
    // out, as the JPEG encoder keeps only its density.
    if (m == nullptr || !keepMetadata) return;

    if (m->gammaPresent && m->gamma > 0.0 && std::isfinite(m->gamma)) png_set_gAMA(s.png, s.info, m->gamma);
    if (m->chromaticitiesPresent) {
        const double* c = m->chromaticities;
        png_set_cHRM(s.png, s.info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    // An embedded profile and the sRGB chunk say the same thing; the
    // profile is the more precise.
    if (m->iccPresent && m->iccData != nullptr && m->iccLength > 0 && m->iccName != nullptr &&
        UsableKeyword(m->iccName))
        png_set_iCCP(s.png, s.info, m->iccName, PNG_COMPRESSION_TYPE_BASE, m->iccData, m->iccLength);
    else if (m->srgbPresent && m->srgbIntent >= 0 && m->srgbIntent < PNG_sRGB_INTENT_LAST)
        png_set_sRGB(s.png, s.info, m->srgbIntent);
    if (m->offsetPresent && (m->offsetUnit == PNG_OFFSET_PIXEL || m->offsetUnit == PNG_OFFSET_MICROMETER))
        png_set_oFFs(s.png, s.info, m->offsetX, m->offsetY, m->offsetUnit);
    if (m->scalePresent && (m->scaleUnit == PNG_SCALE_METER || m->scaleUnit == PNG_SCALE_RADIAN) &&
        m->scaleWidth > 0.0 && m->scaleHeight > 0.0 && std::isfinite(m->scaleWidth) && std::isfinite(m->scaleHeight))
        png_set_sCAL(s.png, s.info, m->scaleUnit, m->scaleWidth, m->scaleHeight);
    if (m->timePresent) SetTime(s.png, s.info, m->time);
    if (m->timeAfterPresent) SetTime(s.png, s.endInfo, m->timeAfter);

    // The arrays live in the state rather than in locals because png_set_text may jump out through
    // PngError, and a jump past a local vector would skip its destructor.
    CollectTexts(m->texts, m->textCount, s.texts);
    if (!s.texts.empty()) png_set_text(s.png, s.info, s.texts.data(), int(s.texts.size()));
    CollectTexts(m->textsAfter, m->textCountAfter, s.textsAfter);
    if (!s.textsAfter.empty()) png_set_text(s.png, s.endInfo, s.textsAfter.data(), int(s.textsAfter.size()));

    CollectUnknown(m->unknownChunks, m->unknownCount, PNG_HAVE_IHDR, s.unknown);
    if (!s.unknown.empty()) png_set_unknown_chunks(s.png, s.info, s.unknown.data(), int(s.unknown.size()));
    CollectUnknown(m->unknownAfter, m->unknownCountAfter, PNG_AFTER_IDAT, s.unknownAfter);
    if (!s.unknownAfter.empty())
        png_set_unknown_chunks(s.png, s.endInfo, s.unknownAfter.data(), int(s.unknownAfter.size()));
}

// Turns row y of the planes into PNG's interleaved order, alpha last. Planes have no row padding,
// so the row starts at sample y * w; in an RGBA image, green of pixel 2 lands at index 2 * 4 + 1 =
// 9. Indexes count samples, so 16-bit output needs two bytes for each.
void FillRow(const ImageIO& image, int64_t y, uint8_t* out) {
    const int colours = image.singlePlane ? 1 : 3;
    const int channels = colours + (image.alphaPlane != nullptr ? 1 : 0);
    const int64_t w = image.width;
    for (int k = 0; k < channels; ++k) {
        const uint8_t* plane = k < colours ? image.plane[k] : image.alphaPlane;
        const int64_t base = y * w;
        switch (image.bitDepth) {
        case BitDepth8:
            for (int64_t x = 0; x < w; ++x) out[x * channels + k] = plane[base + x];
            break;
        case BitDepth16: {
            const auto* p = reinterpret_cast<const uint16_t*>(plane);
            auto* o = reinterpret_cast<uint16_t*>(out);
            for (int64_t x = 0; x < w; ++x) o[x * channels + k] = p[base + x];
            break;
        }
        default: {
            const auto* p = reinterpret_cast<const float*>(plane);
            auto* o = reinterpret_cast<uint16_t*>(out);
            for (int64_t x = 0; x < w; ++x) o[x * channels + k] = FloatToWord(p[base + x]);
            break;
        }
        }
    }
}

// The libpng part of the writer; returns the save code.
int32_t EncodePng(ImageIO& image, bool keepMetadata, PngWriteState& s, FILE* file) {
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (s.png == nullptr) return SaveEncoderFailed;
    s.info = png_create_info_struct(s.png);
    s.endInfo = png_create_info_struct(s.png);
    if (s.info == nullptr || s.endInfo == nullptr) return SaveEncoderFailed;
    // The recovery point for libpng errors in the calls below, valid only while this function is
    // active. The jump branch returns a constant and so depends on no local changed since setjmp.
    if (setjmp(png_jmpbuf(s.png))) return SaveEncoderFailed;

    png_init_io(s.png, file);
    // A doubtful profile or chunk is left out with a warning, not an error.
    png_set_benign_errors(s.png, 1);
    const bool sixteen = image.bitDepth != BitDepth8;
    const bool alpha = image.alphaPlane != nullptr;
    const int colourType = image.singlePlane ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                             : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    // Quality serves as the zlib level here: 0 stays 0, meaning no compression, and a value
    // outside 0 to 9, such as 90, becomes 6.
    const int level = image.quality >= 0 && image.quality <= 9 ? image.quality : DefaultCompressionLevel;
    png_set_compression_level(s.png, level);
    png_set_IHDR(s.png, s.info, png_uint_32(image.width), png_uint_32(image.height), sixteen ? 16 : 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    SetChunks(image, keepMetadata, s);
    png_write_info(s.png, s.info);
    // FillRow stores 16-bit samples in host order, low byte first on a little-endian machine,
    // while PNG puts the high byte first. libpng expects such a transformation to be set after
    // png_write_info.
    if (sixteen) png_set_swap(s.png);

    const int channels = (image.singlePlane ? 1 : 3) + (alpha ? 1 : 0);
    // One buffer serves all rows: 1000 pixels of 16-bit RGBA take 1000 * 4 * 2 = 8000 bytes.
    // Keeping it in the state lets WritePngImage free it after a jump.
    s.row = static_cast<uint8_t*>(::Malloc(image.width * channels * (sixteen ? 2 : 1), ::TagMayFail));
    if (s.row == nullptr) return SaveEncoderFailed;
    for (int64_t y = 0; y < image.height; ++y) {
        if (image.cancelSave.load()) return SaveCancelled;
        FillRow(image, y, s.row);
        png_write_row(s.png, s.row);
    }
    png_write_end(s.png, s.endInfo);
    return SaveOk;
}

}  // namespace

int32_t WritePngImage(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting) {
    // The 31-bit limit is PNG's own, and it keeps the casts to png_uint_32 in EncodePng lossless.
    // The depth is checked because FillRow reads whatever is neither 8 nor 16 bits as float.
    if (!image.HoldsPixels() || image.width <= 0 || image.height <= 0 || image.width > PNG_UINT_31_MAX ||
        image.height > PNG_UINT_31_MAX || !IsValidBitDepth(image.bitDepth))
        return SaveEncoderFailed;
    SafeOutputFile output(path, replaceExisting);
    FILE* file = output.Create() ? output.Stream() : nullptr;
    if (file == nullptr) return SaveEncoderFailed;
    PngWriteState* s = new PngWriteState();
    int32_t code;
    // Growing the state's vectors can throw; the exception becomes a save code here so that the
    // release below still runs.
    try {
        code = EncodePng(image, keepMetadata, *s, file);
    } catch (...) {
        code = SaveEncoderFailed;
    }
    // endInfo goes first because freeing it needs the png structure, which the second call
    // destroys.
    if (s->png != nullptr) {
        png_destroy_info_struct(s->png, &s->endInfo);
        png_destroy_write_struct(&s->png, &s->info);
    }
    ::Free(s->row);
    delete s;
    if (image.cancelSave.load()) code = SaveCancelled;
    // Commit runs only while code is still SaveOk, so a cancel noticed after the last row also
    // discards the output. A failed commit is reported as SaveExists when the target existed,
    // otherwise as SaveEncoderFailed.
    if (code != SaveOk || !output.Commit()) {
        output.Discard();
        if (code == SaveOk) code = output.TargetExisted() ? SaveExists : SaveEncoderFailed;
    }
    return code;
}

}  // namespace Dovrin
