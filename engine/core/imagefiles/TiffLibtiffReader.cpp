#include "core/imagefiles/ImageIO.h"

#include "core/files/FileIO.h"
#include "core/imagefiles/TiffRowConverter.h"
#include "core/memory/Memory.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>

namespace Dovrin {

namespace {

// libtiff may never allocate more for one request than a strip of this
// image can need (plus room for its own tables); a hostile strip byte count
// then fails inside libtiff instead of reaching the heap.
const int64_t LibtiffAllocationSlack = 4 << 20;

// Per-handle handlers: libtiff's process-wide handlers would race between
// threads loading at the same time. Warnings are dropped; errors are
// counted so that a strip that "succeeded" after an error is not trusted.
int SilentWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
int CountError(TIFF*, void* user, const char*, const char*, va_list) {
    if (user != nullptr) ++*static_cast<int*>(user);
    return 1;
}

template <class T>
bool Field(TIFF* tif, ttag_t tag, T& value) {
    return TIFFGetField(tif, tag, &value) == 1;
}

bool DecodeStrips(TIFF* tif, ImageIO* image, const std::atomic<bool>* cancelFlag, const int* errors) {
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    if (!Field(tif, TIFFTAG_IMAGEWIDTH, width) || !Field(tif, TIFFTAG_IMAGELENGTH, length)) return false;
    Field(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!Field(tif, TIFFTAG_PHOTOMETRIC, photometric)) return false;

    // libtiff's view of the file must agree with the planes that were
    // allocated from the engine's own reading of it.
    const int64_t h = image->height;
    const ImageBitDepth depth = image->bitDepth;
    if (int64_t(width) != image->width || int64_t(length) != h) return false;
    if (bits != 8 * SampleBytes[depth]) return false;
    if (photometric > 2 || (photometric == 2) == image->singlePlane) return false;
    if (samples == 0 || (photometric == 2 && samples < 3)) return false;
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
    if (TIFFIsTiled(tif)) return false;

    if (!Field(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) || rowsPerStrip == 0 || rowsPerStrip > length)
        rowsPerStrip = length;

    TiffRowConverter converter(*image, depth, photometric, samples);
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const int64_t scanline = int64_t(TIFFScanlineSize64(tif));
    if (scanline <= 0 || scanline < (separate ? converter.PlaneRowBytes() : converter.ContiguousRowBytes()))
        return false;
    const int64_t stripBytes = int64_t(TIFFStripSize64(tif));
    if (stripBytes <= 0 || stripBytes < scanline * int64_t(rowsPerStrip) || stripBytes >= MaxRequestBytes)
        return false;
    uint8_t* buffer = static_cast<uint8_t*>(::Malloc(stripBytes, ::TagMayFail));
    if (buffer == nullptr) return false;

    bool ok = true;
    const int planes = separate ? (image->singlePlane ? 1 : 3) : 1;
    for (int sample = 0; ok && sample < planes; ++sample) {
        for (int64_t r = 0; ok && r < h; r += rowsPerStrip) {
            if (cancelFlag != nullptr && cancelFlag->load()) {
                ok = false;
                break;
            }
            const int64_t n = std::min<int64_t>(rowsPerStrip, h - r);
            const tstrip_t strip = TIFFComputeStrip(tif, uint32_t(r), uint16_t(sample));
            const tmsize_t want = tmsize_t(scanline * n);
            if (TIFFReadEncodedStrip(tif, strip, buffer, want) != want || *errors != 0) {
                ok = false;
                break;
            }
            for (int64_t i = 0; i < n; ++i) {
                if (separate) converter.ConvertPlane(buffer + i * scanline, r + i, sample);
                else converter.ConvertContiguous(buffer + i * scanline, r + i);
            }
        }
    }
    ::Free(buffer);
    return ok;
}

}  // namespace

bool ReadTiffWithLibtiff(int fd, const char* path, ImageIO* image, const std::atomic<bool>* cancelFlag) {
    if (fd < 0 || image == nullptr || !image->allocated) return false;
    int errors = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return false;
    const int64_t planeBytes = image->width * image->height * image->bytesPerSample;
    // Contiguous strips hold up to four samples per pixel.
    const int64_t cap = std::min<int64_t>(4 * planeBytes + LibtiffAllocationSlack, MaxRequestBytes);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(cap));
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, SilentWarning, nullptr);
    // libtiff closes the descriptor it is given, so it gets its own copy of
    // the one the loader opened. "m": the file is read, not mapped: a file
    // cut short by another process while mapped would end this one with
    // SIGBUS.
    const int own = DuplicateFromStart(fd);
    TIFF* tif = own < 0 ? nullptr : TIFFFdOpenExt(own, path != nullptr ? path : "", "rm", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        if (own >= 0) ::close(own);
        return false;
    }
    const bool ok = DecodeStrips(tif, image, cancelFlag, &errors);
    TIFFClose(tif);
    return ok;
}

}  // namespace Dovrin
