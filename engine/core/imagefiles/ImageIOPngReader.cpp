/*
 * Reads a PNG through libpng into separate colour and alpha planes, along with the metadata chunks
 * found before and after the pixels. ReadPng owns the stream and the clean-up, while DecodePng
 * does the libpng work and reports failure by return code or by a jump to its recovery point.
 * Buffers that must outlive such a jump sit in PngReadState, where ReadPng can free them. Chunk
 * contents are copied into the image's PngMetadata because libpng's structures are destroyed
 * before ReadPng returns.
 */
#include "core/imagefiles/ImageIO.h"

#include "core/files/FileIO.h"
#include "core/memory/Memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace Dovrin {

namespace {

const int SampleDepth8 = 0;
const int SampleDepth16 = 1;
// Slightly above deflate's real limit of about 1032, so a valid, highly compressible file is not
// refused.
const uint64_t PngMaxDeflateRatio = 1100;

// Everything the libpng part touches lives here, outside the function that
// sets the recovery point, so that a jump back skips no destructor.
struct PngReadState {
    FILE* file = nullptr;
    uint64_t fileBytes = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Receives the chunks that follow the pixel data, keeping them apart from those in info.
    png_infop endInfo = nullptr;
    uint8_t* rowBlock = nullptr;   // interlaced images: all rows
    png_bytep* rows = nullptr;
    uint8_t* row = nullptr;        // other images: one row
};

// libpng requires that an error handler does not return. This one jumps to the setjmp in
// DecodePng, so it may only fire while that function is still running.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

template <class T>
uint8_t* Bytes(T* p) {
    return (uint8_t*)(void*)p;
}

// The copy comes from strdup and must be released with free; null stays null.
char* DuplicateText(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

// Leaves texts and count untouched when there is nothing to copy or the array cannot be allocated,
// so count is set only with an array behind it.
void CopyTexts(png_structp png, png_infop info, PngTextChunk*& texts, int32_t& count) {
    png_textp text = nullptr;
    int n = 0;
    if (png_get_text(png, info, &text, &n) <= 0 || text == nullptr || n <= 0) return;
    // Zeroed memory keeps the pointers of entries not yet filled null.
    texts = static_cast<PngTextChunk*>(std::calloc(size_t(n), sizeof(PngTextChunk)));
    if (texts == nullptr) return;
    count = n;
    for (int i = 0; i < n; ++i) {
        texts[i].compression = text[i].compression;
        texts[i].key = DuplicateText(text[i].key);
        texts[i].text = DuplicateText(text[i].text);
        texts[i].textLength = text[i].text_length;
        texts[i].internationalTextLength = text[i].itxt_length;
        texts[i].language = DuplicateText(text[i].lang);
        texts[i].translatedKey = DuplicateText(text[i].lang_key);
    }
}

void CopyTime(png_structp png, png_infop info, PngTime& time, uint8_t& present) {
    png_timep t = nullptr;
    if (!png_get_tIME(png, info, &t) || t == nullptr) return;
    time.year = t->year;
    time.month = t->month;
    time.day = t->day;
    time.hour = t->hour;
    time.minute = t->minute;
    time.second = t->second;
    present = 1;
}

void CopyUnknown(png_structp png, png_infop info, PngUnknownChunk*& chunks, int32_t& count) {
    png_unknown_chunkp unknown = nullptr;
    const int n = png_get_unknown_chunks(png, info, &unknown);
    if (n <= 0 || unknown == nullptr) return;
    chunks = static_cast<PngUnknownChunk*>(std::calloc(size_t(n), sizeof(PngUnknownChunk)));
    if (chunks == nullptr) return;
    count = n;
    for (int i = 0; i < n; ++i) {
        std::memcpy(chunks[i].name, unknown[i].name, 4);
        // The chunk name is four bytes without a terminator, so one is added to make it usable as
        // a string.
        chunks[i].name[4] = 0;
        chunks[i].location = unknown[i].location;
        if (unknown[i].size != 0 && unknown[i].data != nullptr) {
            chunks[i].data = static_cast<uint8_t*>(std::malloc(unknown[i].size));
            if (chunks[i].data != nullptr) {
                std::memcpy(chunks[i].data, unknown[i].data, unknown[i].size);
                // The size is set only once the bytes are copied, so a failed allocation leaves no
                // length that points at missing data.
                chunks[i].size = unknown[i].size;
            }
        }
    }
}

// Needs image.png to exist already. Each present flag is set only when libpng reports the chunk,
// which tells an absent chunk from one holding zeros.
void CopyChunksBeforeImage(ImageIO& image, png_structp png, png_infop info) {
    PngMetadata& m = *image.png;
    double c[8];
    if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        // Copies eight doubles, the x and y of white, red, green and blue in that order, so the
        // target must have the same layout.
        std::memcpy(m.chromaticities, c, sizeof(c));
        m.chromaticitiesPresent = 1;
    }
    if (png_get_gAMA(png, info, &m.gamma)) m.gammaPresent = 1;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
        m.iccName = DuplicateText(name);
        if (profile != nullptr && length > 0) {
            m.iccData = static_cast<uint8_t*>(std::malloc(length));
            if (m.iccData != nullptr) {
                std::memcpy(m.iccData, profile, length);
                m.iccLength = length;
            }
        }
        m.iccCompression = compression;
        // The profile counts as present even if its bytes could not be copied, so iccData can be
        // null while this flag is set.
        m.iccPresent = 1;
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) {
        m.srgbIntent = intent;
        m.srgbPresent = 1;
    }
    png_int_32 ox = 0, oy = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &ox, &oy, &unit)) {
        m.offsetX = ox;
        m.offsetY = oy;
        m.offsetUnit = unit;
        m.offsetPresent = 1;
    }
    png_uint_32 rx = 0, ry = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit)) {
        m.resolutionX = rx;
        m.resolutionY = ry;
        m.resolutionUnit = unit;
        m.resolutionPresent = 1;
        if (unit == PNG_RESOLUTION_METER) {
            // Converts pixels per metre to pixels per inch: 2835 * 2.54 / 100 gives about 72.01. A
            // zero density falls back to 72.
            image.xResolution = float(rx * 2.54 / 100.0);
            image.yResolution = float(ry * 2.54 / 100.0);
            if (image.xResolution == 0.0f) image.xResolution = 72.0f;
            if (image.yResolution == 0.0f) image.yResolution = 72.0f;
        }
    }
    double sw = 0, sh = 0;
    if (png_get_sCAL(png, info, &unit, &sw, &sh)) {
        m.scaleUnit = unit;
        m.scaleWidth = sw;
        m.scaleHeight = sh;
        m.scalePresent = 1;
    }
    CopyTexts(png, info, m.texts, m.textCount);
    CopyTime(png, info, m.time, m.timePresent);
    CopyUnknown(png, info, m.unknownChunks, m.unknownCount);
}

// Splits one interleaved row into planes. For RGBA, the alpha of pixel 2 is src[2 * 4 + 3], which
// is src[11], and goes to index y * w + 2 of the alpha plane. Channels whose plane is null are
// skipped.
void StoreRow(ImageIO& image, const uint8_t* src, int64_t y, int channels, bool sixteen) {
    const int64_t w = image.width;
    const bool grey = image.singlePlane;
    const int colours = grey ? 1 : 3;
    uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < colours; ++k) dst[k] = Bytes(image.plane[k]);
    // Alpha follows the colours, so it is channel 1 for grey images and channel 3 for RGB.
    if (channels > colours) dst[colours] = Bytes(image.alphaPlane);
    if (sixteen) {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int k = 0; k < channels; ++k) {
            if (dst[k] == nullptr) continue;
            // The cast comes before the offset, so y * w counts 16-bit samples rather than bytes.
            auto* d = reinterpret_cast<uint16_t*>(dst[k]) + y * w;
            for (int64_t x = 0; x < w; ++x) d[x] = s[x * channels + k];
        }
    } else {
        for (int k = 0; k < channels; ++k) {
            if (dst[k] == nullptr) continue;
            uint8_t* d = dst[k] + y * w;
            for (int64_t x = 0; x < w; ++x) d[x] = src[x * channels + k];
        }
    }
}

// The libpng part of the reader; returns the load code. Any libpng error
// comes back through the recovery point with code 11.
int32_t DecodePng(ImageIO& image, PngReadState& s, bool decode) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (s.png == nullptr) return LoadBadPng;
    s.info = png_create_info_struct(s.png);
    s.endInfo = png_create_info_struct(s.png);
    if (s.info == nullptr || s.endInfo == nullptr) return LoadBadPng;
    // Must precede the reading calls below, since PngError jumps here. Both info structures are
    // already stored in s, so ReadPng can destroy them after a jump.
    if (setjmp(png_jmpbuf(s.png))) return LoadBadPng;

    // The new PngMetadata must survive Allocate and SetHeaderOnly, because CopyChunksBeforeImage
    // writes through image.png after them.
    image.DropPngMetadata();
    image.png = new PngMetadata();

    png_byte signature[4];
    if (std::fread(signature, 1, 4, s.file) != 4 || png_sig_cmp(signature, 0, 4) != 0) return LoadBadPng;
    png_init_io(s.png, s.file);
    // Four of the eight signature bytes are already consumed; libpng must know this to check only
    // the remaining four.
    png_set_sig_bytes(s.png, 4);
    // Has to be set before png_read_info, or unknown chunks ahead of the pixels would be dropped.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(s.png, s.info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    int depth;
    // Samples of 1, 2 or 4 bits are widened to 8 during decoding, so they share the 8-bit depth.
    if (bitDepth >= 1 && bitDepth <= 8) depth = SampleDepth8;
    else if (bitDepth == 16) depth = SampleDepth16;
    else return LoadBadPng;
    bool grey, alpha;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: grey = true; alpha = false; break;
    case PNG_COLOR_TYPE_RGB:
    // Palette images count as RGB because their indices are expanded to colours below.
    case PNG_COLOR_TYPE_PALETTE: grey = false; alpha = false; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: grey = true; alpha = true; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: grey = false; alpha = true; break;
    default: return LoadBadPng;
    }
    // Transparency given as a tRNS chunk becomes a real alpha channel, so the image needs an alpha
    // plane even if its colour type has none.
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(s.png);
        alpha = true;
    }
    const int64_t bytesPerSample = depth == SampleDepth16 ? 2 : 1;
    if (decode) {
        // Deflate packs at most about 1032 bytes into one; filter bytes
        // add one a row.
        const uint64_t stored = (uint64_t(png_get_rowbytes(s.png, s.info)) + 1) * h;
        // The row size is still that of the file's own format, as no transformation has taken
        // effect yet: 100 x 100 pixels of 8-bit RGB give (300 + 1) * 100 = 30100 bytes. Both
        // checks run before Allocate, so an implausible claim costs no memory.
        if (!DecodedSizePlausible(stored, s.fileBytes, PngMaxDeflateRatio) ||
            !PlaneSizeAcceptable(w, h, bytesPerSample) ||
            !image.Allocate(w, h, static_cast<ImageBitDepth>(depth), grey, alpha, true))
            return LoadBadPng;
    } else {
        image.SetHeaderOnly(w, h, depth, grey, alpha);
    }

    CopyChunksBeforeImage(image, s.png, s.info);

    if (decode) {
        // The transformations from here on must be requested before png_read_update_info, which
        // fixes the output row layout. Packing gives samples under 8 bits a byte of their own.
        png_set_packing(s.png);
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
        // Also scales the values to the full range, so a 1-bit white of 1 becomes 255.
        if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
        // PNG stores 16-bit samples high byte first; swapping gives the little-endian order that
        // StoreRow reads as uint16_t.
        if (bitDepth == 16) png_set_swap(s.png);
        const int passes = png_set_interlace_handling(s.png);
        png_read_update_info(s.png, s.info);
        const int channels = png_get_channels(s.png, s.info);
        const uint64_t rowBytes = png_get_rowbytes(s.png, s.info);
        const int expected = (grey ? 1 : 3) + (alpha ? 1 : 0);
        // StoreRow indexes source and planes by this channel count, so a mismatch would read or
        // write the wrong samples. A 16-bit RGBA row 10 pixels wide needs at least 10 * 4 * 2 = 80
        // bytes.
        if (channels != expected || rowBytes < uint64_t(w) * uint64_t(channels) * uint64_t(bytesPerSample))
            return LoadBadPng;
        bool cancelled = false;
        if (passes > 1) {
            // Interlaced rows arrive in several passes: the whole image is
            // needed before any row is complete.
            if (rowBytes > uint64_t(MaxRequestBytes) / h) return LoadBadPng;
            // The test above keeps rowBytes * h within the request limit. Both blocks are held in
            // s so that ReadPng frees them if png_read_image jumps out.
            s.rowBlock = static_cast<uint8_t*>(::Malloc(int64_t(rowBytes * h), ::TagMayFail));
            s.rows = static_cast<png_bytep*>(::Malloc(int64_t(sizeof(png_bytep) * h), ::TagMayFail));
            if (s.rowBlock == nullptr || s.rows == nullptr) return LoadBadPng;
            for (png_uint_32 y = 0; y < h; ++y) s.rows[y] = s.rowBlock + rowBytes * y;
            png_read_image(s.png, s.rows);
            // Cancelling takes effect only in this copying loop; png_read_image itself runs to its
            // end first.
            for (png_uint_32 y = 0; y < h && !cancelled; ++y) {
                if (image.cancelLoad.load()) cancelled = true;
                else StoreRow(image, s.rows[y], y, channels, bitDepth == 16);
            }
        } else {
            s.row = static_cast<uint8_t*>(::Malloc(int64_t(rowBytes), ::TagMayFail));
            if (s.row == nullptr) return LoadBadPng;
            for (png_uint_32 y = 0; y < h && !cancelled; ++y) {
                if (image.cancelLoad.load()) {
                    cancelled = true;
                } else {
                    png_read_row(s.png, s.row, nullptr);
                    StoreRow(image, s.row, y, channels, bitDepth == 16);
                }
            }
        }
        ::Free(s.rowBlock);
        // ReadPng frees these three pointers again, so they must be null once released here.
        s.rowBlock = nullptr;
        ::Free(s.rows);
        s.rows = nullptr;
        ::Free(s.row);
        s.row = nullptr;
        // A cancelled load stops reading here: the rest of the file would
        // only be read to be thrown away.
        if (!cancelled) {
            // CopyChunksBeforeImage has already copied these unknown chunks, so libpng's own can
            // go before the tail is read.
            png_free_data(s.png, s.info, PNG_FREE_UNKN, -1);
            // An error in the chunks after the pixels jumps out as well, so a damaged tail fails
            // the whole load.
            png_read_end(s.png, s.endInfo);
            PngMetadata& m = *image.png;
            CopyTexts(s.png, s.endInfo, m.textsAfter, m.textCountAfter);
            CopyTime(s.png, s.endInfo, m.timeAfter, m.timeAfterPresent);
            CopyUnknown(s.png, s.endInfo, m.unknownAfter, m.unknownCountAfter);
        }
    }
    // A cancelled decode also ends with LoadOk, its remaining rows not stored.
    return LoadOk;
}

}  // namespace

ImageIOResult ImageIO::ReadPng(int fd, bool decode) {
    ImageIOResult result;
    PngReadState* s = new PngReadState();
    s->file = ReadStreamOn(fd);
    s->fileBytes = FileSizeOf(fd);
    if (s->file == nullptr) {
        delete s;
        Clear();
        result.code = LoadBadPng;
        return result;
    }
    // An exception must not skip the clean-up below, so it is turned into an ordinary load
    // failure.
    try {
        result.code = DecodePng(*this, *s, decode);
    } catch (...) {
        result.code = LoadBadPng;
    }
    if (s->png != nullptr) png_destroy_read_struct(&s->png, &s->info, &s->endInfo);
    ::Free(s->rowBlock);
    ::Free(s->rows);
    ::Free(s->row);
    std::fclose(s->file);
    delete s;
    if (result.code != LoadOk) {
        // Discards planes and metadata that a failed decode may have left half filled.
        Clear();
        return result;
    }
    sourceType = FileTypePng;
    return FinishRead(result, decode);
}

}  // namespace Dovrin
