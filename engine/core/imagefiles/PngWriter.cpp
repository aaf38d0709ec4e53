#include "core/imagefiles/ImageEncoders.h"

#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/imagefiles/PngParallelDeflate.h"
#include "core/threads/ProcessorCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace Dovrin {

namespace {

const int DefaultCompressionLevel = 6;
const int MaxKeywordLength = 79;

// Everything the libpng part touches lives here, outside the function that
// sets the recovery point, so that a jump back skips no destructor.
struct PngWriteState {
    // The chunks before the image data.
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The chunks after it: a 1 x 1 image written through TailFilter, which
    // keeps only what libpng writes behind its image data.
    png_structp tail = nullptr;
    png_infop tailInfo = nullptr;
    png_infop endInfo = nullptr;
    std::vector<png_text> texts;
    std::vector<png_text> textsAfter;
    std::vector<png_unknown_chunk> unknown;
    std::vector<png_unknown_chunk> unknownAfter;
};

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

uint16_t FloatToWord(float v) {
    // The 0..255 scale onto 16 bits, rounded, clamped; NaN gives 0.
    const float w = v * 257.0f + 0.5f;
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

    CollectTexts(m->texts, m->textCount, s.texts);
    if (!s.texts.empty()) png_set_text(s.png, s.info, s.texts.data(), int(s.texts.size()));
    CollectUnknown(m->unknownChunks, m->unknownCount, PNG_HAVE_IHDR, s.unknown);
    if (!s.unknown.empty()) png_set_unknown_chunks(s.png, s.info, s.unknown.data(), int(s.unknown.size()));
}

// The chunks that follow the image data.
void SetChunksAfter(ImageIO& image, bool keepMetadata, PngWriteState& s) {
    const PngMetadata* m = image.png;
    if (m == nullptr || !keepMetadata) return;
    if (m->timeAfterPresent) SetTime(s.tail, s.endInfo, m->timeAfter);
    CollectTexts(m->textsAfter, m->textCountAfter, s.textsAfter);
    if (!s.textsAfter.empty()) png_set_text(s.tail, s.endInfo, s.textsAfter.data(), int(s.textsAfter.size()));
    CollectUnknown(m->unknownAfter, m->unknownCountAfter, PNG_AFTER_IDAT, s.unknownAfter);
    if (!s.unknownAfter.empty())
        png_set_unknown_chunks(s.tail, s.endInfo, s.unknownAfter.data(), int(s.unknownAfter.size()));
}

// One row as PNG wants it: channels interleaved, 16-bit samples big-endian.
void FillRow(const ImageIO& image, int64_t y, uint8_t* out) {
    const int colours = image.singlePlane ? 1 : 3;
    const int channels = colours + (image.alphaPlane != nullptr ? 1 : 0);
    const int64_t w = image.width;
    const int64_t base = y * w;
    for (int k = 0; k < channels; ++k) {
        const uint8_t* plane = k < colours ? image.plane[k] : image.alphaPlane;
        switch (image.bitDepth) {
        case BitDepth8:
            for (int64_t x = 0; x < w; ++x) out[x * channels + k] = plane[base + x];
            break;
        case BitDepth16: {
            const auto* p = reinterpret_cast<const uint16_t*>(plane);
            for (int64_t x = 0; x < w; ++x) {
                uint8_t* o = out + (x * channels + k) * 2;
                o[0] = uint8_t(p[base + x] >> 8);
                o[1] = uint8_t(p[base + x]);
            }
            break;
        }
        default: {
            const auto* p = reinterpret_cast<const float*>(plane);
            for (int64_t x = 0; x < w; ++x) {
                const uint16_t v = FloatToWord(p[base + x]);
                uint8_t* o = out + (x * channels + k) * 2;
                o[0] = uint8_t(v >> 8);
                o[1] = uint8_t(v);
            }
            break;
        }
        }
    }
}

int Channels(const ImageIO& image) { return (image.singlePlane ? 1 : 3) + (image.alphaPlane != nullptr ? 1 : 0); }

int ColourType(const ImageIO& image) {
    const bool alpha = image.alphaPlane != nullptr;
    return image.singlePlane ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                             : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
}

int CompressionLevel(const ImageIO& image) {
    return image.quality >= 0 && image.quality <= 9 ? image.quality : DefaultCompressionLevel;
}

// The signature, the header and the chunks before the image data.
int32_t WriteHead(ImageIO& image, bool keepMetadata, PngWriteState& s, FILE* file) {
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (s.png == nullptr) return SaveEncoderFailed;
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) return SaveEncoderFailed;
    if (setjmp(png_jmpbuf(s.png))) return SaveEncoderFailed;

    png_init_io(s.png, file);
    // A doubtful profile or chunk is left out with a warning, not an error.
    png_set_benign_errors(s.png, 1);
    png_set_IHDR(s.png, s.info, png_uint_32(image.width), png_uint_32(image.height),
                 image.bitDepth != BitDepth8 ? 16 : 8, ColourType(image), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    SetChunks(image, keepMetadata, s);
    png_write_info(s.png, s.info);
    return SaveOk;
}

// Passes on only what follows the image data of the stream libpng writes:
// drops the signature and the IHDR and IDAT chunks.
struct TailFilter {
    FILE* file = nullptr;
    int signatureLeft = 8;
    uint8_t header[8] = {};
    int headerHave = 0;
    uint64_t bodyLeft = 0;  // data and CRC of the current chunk
    bool pass = false;

    bool Put(const uint8_t* bytes, size_t count) {
        return !pass || count == 0 || std::fwrite(bytes, 1, count, file) == count;
    }

    bool Feed(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            size_t take;
            if (signatureLeft > 0) {
                take = std::min(count, size_t(signatureLeft));
                signatureLeft -= int(take);
            } else if (bodyLeft > 0) {
                take = size_t(std::min<uint64_t>(count, bodyLeft));
                if (!Put(bytes, take)) return false;
                bodyLeft -= take;
            } else {
                take = std::min(count, size_t(8 - headerHave));
                std::memcpy(header + headerHave, bytes, take);
                headerHave += int(take);
                if (headerHave == 8) {
                    headerHave = 0;
                    bodyLeft = ((uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) |
                                (uint64_t(header[2]) << 8) | header[3]) + 4;
                    pass = std::memcmp(header + 4, "IHDR", 4) != 0 && std::memcmp(header + 4, "IDAT", 4) != 0;
                    if (!Put(header, 8)) return false;
                }
            }
            bytes += take;
            count -= take;
        }
        return true;
    }
};

void TailWrite(png_structp png, png_bytep data, size_t length) {
    auto* filter = static_cast<TailFilter*>(png_get_io_ptr(png));
    if (!filter->Feed(data, length)) png_error(png, "write failed");
}

void TailFlush(png_structp) {}

// The chunks after the image data and the end chunk.
int32_t WriteTail(ImageIO& image, bool keepMetadata, PngWriteState& s, TailFilter& filter) {
    s.tail = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (s.tail == nullptr) return SaveEncoderFailed;
    s.tailInfo = png_create_info_struct(s.tail);
    s.endInfo = png_create_info_struct(s.tail);
    if (s.tailInfo == nullptr || s.endInfo == nullptr) return SaveEncoderFailed;
    if (setjmp(png_jmpbuf(s.tail))) return SaveEncoderFailed;

    png_set_write_fn(s.tail, &filter, TailWrite, TailFlush);
    png_set_benign_errors(s.tail, 1);
    png_set_IHDR(s.tail, s.tailInfo, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(s.tail, s.tailInfo);
    SetChunksAfter(image, keepMetadata, s);
    png_byte pixel = 0;
    png_write_row(s.tail, &pixel);
    png_write_end(s.tail, s.endInfo);
    return SaveOk;
}

void PutBigEndian(uint32_t v, uint8_t* out) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// One IDAT chunk around `count` bytes of the zlib stream.
bool WriteIdat(FILE* file, const uint8_t* bytes, size_t count) {
    uint8_t head[8];
    PutBigEndian(uint32_t(count), head);
    std::memcpy(head + 4, "IDAT", 4);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, bytes, uInt(count));
    uint8_t tail[4];
    PutBigEndian(uint32_t(crc), tail);
    return std::fwrite(head, 1, 8, file) == 8 && std::fwrite(bytes, 1, count, file) == count &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// The image data, compressed on the engine's worker threads.
int32_t WriteImageData(ImageIO& image, FILE* file) {
    const int channels = Channels(image);
    const int sampleBytes = image.bitDepth != BitDepth8 ? 2 : 1;
    const int64_t rowBytes = image.width * channels * sampleBytes;
    const ImageIO& source = image;
    PngParallelDeflate deflater(
        image.height, rowBytes, channels * sampleBytes, CompressionLevel(image),
        [&source](int64_t row, uint8_t* out) { FillRow(source, row, out); }, image.cancelSave);
    const PngParallelDeflate::Sink sink = [file](const uint8_t* bytes, size_t count) {
        // Chunks of at most 1 MB keep the CRC within one zlib call.
        const size_t most = size_t(1) << 20;
        for (size_t done = 0; done < count;) {
            const size_t part = std::min(count - done, most);
            if (!WriteIdat(file, bytes + done, part)) return false;
            done += part;
        }
        return true;
    };
    const int threads = int(ClampProcessorCount(WorkerThreadCount.load()));
    switch (deflater.Run(threads, sink)) {
    case PngParallelDeflate::Done:
        return SaveOk;
    case PngParallelDeflate::Cancelled:
        return SaveCancelled;
    default:
        return SaveEncoderFailed;
    }
}

int32_t EncodePng(ImageIO& image, bool keepMetadata, PngWriteState& s, FILE* file) {
    int32_t code = WriteHead(image, keepMetadata, s, file);
    if (code == SaveOk) code = WriteImageData(image, file);
    if (code != SaveOk) return code;
    TailFilter filter;
    filter.file = file;
    return WriteTail(image, keepMetadata, s, filter);
}

}  // namespace

int32_t WritePngImage(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting) {
    if (!image.HoldsPixels() || image.width <= 0 || image.height <= 0 || image.width > PNG_UINT_31_MAX ||
        image.height > PNG_UINT_31_MAX || !IsValidBitDepth(image.bitDepth))
        return SaveEncoderFailed;
    SafeOutputFile output(path, replaceExisting);
    FILE* file = output.Create() ? output.Stream() : nullptr;
    if (file == nullptr) return SaveEncoderFailed;
    PngWriteState* s = new PngWriteState();
    int32_t code;
    try {
        code = EncodePng(image, keepMetadata, *s, file);
    } catch (...) {
        code = SaveEncoderFailed;
    }
    if (s->png != nullptr) png_destroy_write_struct(&s->png, &s->info);
    if (s->tail != nullptr) {
        png_destroy_info_struct(s->tail, &s->endInfo);
        png_destroy_write_struct(&s->tail, &s->tailInfo);
    }
    delete s;
    if (image.cancelSave.load()) code = SaveCancelled;
    if (code != SaveOk || !output.Commit()) {
        output.Discard();
        if (code == SaveOk) code = output.TargetExisted() ? SaveExists : SaveEncoderFailed;
    }
    return code;
}

}  // namespace Dovrin
