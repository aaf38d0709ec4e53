#pragma once

#include "core/image/ImageBitDepth.h"

#include <cstdint>

// The engine's image buffer: three sample planes of one format (one plane
// serving as all three for a greyscale image), an optional fourth plane with
// the opacity, the size and cached value statistics. It owns its planes unless
// they were attached from the caller. Its pixels can be written to a raw swap
// file and dropped while size and format stay known, and read back later.
//
// Planes are row-major without padding: sample (x, y) is at index
// x + y * width and a plane holds width * height * bytesPerSample bytes.
// Planes come from the tagged memory manager, 32-byte aligned.
//
// No lock of its own: one thread at a time may change an image.
class Image {
public:
    Image();
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // (Re)allocates the planes. Keeps the current buffers when each new side
    // is 90 % to 100 % of the old one and format, plane layout, alpha
    // presence and pinned kind are unchanged. A size whose byte count cannot
    // be represented fails: with mayFail it returns false and leaves the image
    // empty; without it it throws std::bad_alloc, as the memory manager does
    // for a request that can never succeed.
    bool Allocate(int64_t width, int64_t height, ImageBitDepth bitDepth, bool singlePlane, bool withAlpha,
                  bool mayFail);
    // Wraps caller-owned buffers; nothing is copied and they are never freed
    // here. The caller keeps them alive while the image uses them.
    void Attach(void* plane0, void* plane1, void* plane2, void* alpha, int64_t width, int64_t height,
                ImageBitDepth bitDepth, bool singlePlane);
    // Releases the pixels and empties the image (format and pinned flags stay).
    void Free();
    // Drops the pixels but keeps size and format; the image counts as swapped out.
    void ReleasePixels();

    // Writes the planes to a raw file (plane 0; planes 1 and 2 unless
    // single-plane; the alpha plane if any; no header) and frees them. On any
    // failure the file is removed and the pixels stay.
    bool SwapOut(const char* path);
    // Reads the pixels back. On any failure (missing or short file) the image
    // stays swapped out, holding no planes.
    bool SwapIn(const char* path);

    // Exact deep copy of size, format, layout, pixels and fingerprint.
    void CopyFrom(const Image& other);
    // Copies a rectangle into `destination`, allocated as w x h in the
    // requested format with this image's layout and alpha presence. False,
    // with nothing changed, without pixels or for a rectangle not inside.
    bool CopyRect(int64_t x, int64_t y, int64_t w, int64_t h, Image& destination, ImageBitDepth depth) const;
    // The three planes of the whole image as floats on the 0..255 scale.
    void CopyToFloat(float* out0, float* out1, float* out2) const;
    // Area-averaging resample into `destination` (allocated newWidth x
    // newHeight). False, with nothing changed, when this image holds no pixels.
    bool StretchTo(Image& destination, int64_t newWidth, int64_t newHeight) const;

    // Planes from MallocPinned from the next allocation on.
    void SetPinned(bool flag) { usePinned = flag; }

    // Channels and alpha at a pixel on the 0..255 scale (255 without alpha).
    // The caller keeps the pixel inside the image and the pixels resident.
    void GetPixel(int64_t column, int64_t row, float& c0, float& c1, float& c2, float& alpha) const;
    // Per-plane means on the 0..255 scale; outputs untouched without pixels.
    // Non-finite float samples are left out.
    void Mean(float& m0, float& m1, float& m2) const;
    // Smallest and largest sample over the three planes in the planes' own
    // units (statistics cached by fingerprint).
    void GetRange(float& minOut, float& maxOut);
    // Per plane: does one level hold more than half of the (finite) samples?
    void DominantLevelFlags(bool& f0, bool& f1, bool& f2) const;

    // Refreshes contentFingerprint from the planes; call after writing pixels.
    void UpdateFingerprint();
    // The fingerprint of the pixels as they are (contentFingerprint without
    // pixels), without storing it: for a thread that only reads an image
    // which another thread shows, and whose cached statistics that thread owns.
    uint32_t ComputeFingerprint() const;
    // Recomputes minValue / maxValue unless they belong to the current fingerprint.
    void UpdateMinMax();

    // Pixels resident and readable.
    bool HoldsPixels() const { return allocated && !swappedOut; }
    // Has (or, swapped out, had) an alpha plane.
    bool HasAlpha() const { return allocated ? alphaPlane != nullptr : swappedAlpha; }
    // Bytes of one plane: width * height * bytesPerSample.
    int64_t PlaneBytes() const { return width * height * bytesPerSample; }

    // Mean of count samples on the 0..255 scale (double sum; non-finite
    // floats skipped); count 0 gives 0.
    template <class T>
    static float LowMean(const T* plane, int64_t count);
    // Smallest and largest of count samples in their own units. Float planes
    // skip non-finite samples and start from the first finite one; no finite
    // sample (or count 0) gives 0 and 0.
    template <class T>
    static void MinMax(const T* plane, int64_t count, float& minOut, float& maxOut);

    float minValue[3];
    float maxValue[3];
    uint32_t statsFingerprint;
    bool attached;
    bool allocatedPinned;
    bool usePinned;
    uint8_t* plane[3];
    uint8_t* alphaPlane;
    int64_t width;
    int64_t height;
    bool allocated;
    bool swappedOut;
    int64_t bytesPerSample;
    ImageBitDepth bitDepth;
    bool singlePlane;
    uint32_t contentFingerprint;
    // 0 one whole frame; 3 two half-height fields one after the other; 1 and
    // 2 the first and second such field. Every image made here has 0.
    int32_t layoutCode;
    // Whether the pixels that were swapped out or released had an alpha plane.
    bool swappedAlpha;

private:
    // Frees owned buffers (not attached ones) and clears the plane pointers.
    void FreeBuffers();
    // FreeBuffers, then width, height and all state flags cleared.
    void Empty();
};
