/*
 * Manages the life of an image's planes: allocating or reusing them, wrapping buffers of the
 * caller, dropping pixels while size and format stay, and deep copies. FreeBuffers reads
 * allocated, attached and singlePlane to decide what to free, so it has to run before a method
 * changes those flags. Allocate gathers its blocks in locals and sets the plane pointers once all
 * of them are there. Where the pixels are replaced, statsFingerprint goes to 0 so that
 * UpdateMinMax scans again.
 */
#include "core/image/Image.h"

#include "core/memory/Memory.h"

#include <cstring>
#include <new>

namespace {

// Call-site tag of image planes.
constexpr uint32_t PlaneTag = 0x90F4AC53u;

// Each new side between 90 % and 100 % of the old one (unsigned, so that a
// negative request never matches).
bool WithinReuseRange(int64_t requested, int64_t current)
{
    // For a current side of 1000, 900 passes (9000 >= 9000), 899 does not (8990 < 9000) and
    // neither does 1001. A request of -1 turns into the largest 64-bit value and fails the first
    // test.
    const uint64_t r = static_cast<uint64_t>(requested), c = static_cast<uint64_t>(current);
    return r <= c && 10 * r >= 9 * c;
}

} // namespace

Image::Image()
    : minValue{0, 0, 0}, maxValue{0, 0, 0}, statsFingerprint(1), attached(false), allocatedPinned(false),
      usePinned(false), plane{nullptr, nullptr, nullptr}, alphaPlane(nullptr), width(0), height(0),
      allocated(false), swappedOut(false), bytesPerSample(1), bitDepth(BitDepth8), singlePlane(false),
      contentFingerprint(1), layoutCode(0), swappedAlpha(false)
{
}

Image::~Image()
{
    FreeBuffers();
}

// Leaves allocated, attached and the size as they are. A caller that goes on using the image must
// reset allocated itself, because the plane pointers are null afterwards.
void Image::FreeBuffers()
{
    if (allocated && !attached) {
        // A greyscale image has the same block in all three pointers; freeing planes 1 and 2 too
        // would free it three times.
        if (!singlePlane) {
            ::Free(plane[2]);
            ::Free(plane[1]);
        }
        ::Free(plane[0]);
        ::Free(alphaPlane);
    }
    plane[0] = plane[1] = plane[2] = nullptr;
    alphaPlane = nullptr;
}

void Image::Empty()
{
    FreeBuffers();
    width = 0;
    height = 0;
    allocated = false;
    swappedOut = false;
    attached = false;
    swappedAlpha = false;
}

bool Image::Allocate(int64_t w, int64_t h, ImageBitDepth depth, bool grey, bool withAlpha, bool mayFail)
{
    // The test is against the current size, not that of the buffers: 1000 to 900 to 810 keeps them
    // twice, while 900 back to 1000 allocates anew.
    if (allocated && WithinReuseRange(w, width) && WithinReuseRange(h, height) && depth == bitDepth &&
        grey == singlePlane && withAlpha == (alphaPlane != nullptr) && allocatedPinned == usePinned) {
        // The buffers keep their larger size; rows are packed at the new width.
        width = w;
        height = h;
        statsFingerprint = 0;
        return true;
    }
    Empty();
    statsFingerprint = 0;

    // A byte count that does not fit in 64 bits would wrap into a short
    // buffer that every later row loop overruns: refuse it before asking.
    int64_t bytes = 0;
    // The depth is checked first because it indexes SampleBytes. With 4-byte samples a width of
    // 2^62 already needs 2^64 bytes, so the first multiplication refuses it.
    if (!IsValidBitDepth(depth) || w < 0 || h < 0 || __builtin_mul_overflow(w, SampleBytes[depth], &bytes) ||
        __builtin_mul_overflow(bytes, h, &bytes)) {
        if (mayFail)
            return false;
        throw std::bad_alloc();
    }

    bitDepth = depth;
    bytesPerSample = SampleBytes[depth];
    width = w;
    height = h;
    allocatedPinned = usePinned;
    singlePlane = grey;
    swappedAlpha = withAlpha;
    const uint32_t tag = mayFail ? TagMayFail : PlaneTag;

    uint8_t* blocks[4] = {nullptr, nullptr, nullptr, nullptr};
    auto release = [&blocks]() {
        for (uint8_t* block : blocks)
            ::Free(block);
    };
    auto take = [&](bool pinned) {
        return static_cast<uint8_t*>(pinned ? MallocPinned(bytes, tag) : Malloc(bytes, tag));
    };
    try {
        blocks[0] = take(usePinned);
        if (!grey) {
            blocks[1] = take(usePinned);
            blocks[2] = take(usePinned);
        }
        if (withAlpha)
            blocks[3] = take(false); // the opacity never goes to a GPU
    } catch (...) {
        // Empty has already cleared allocated, so releasing the blocks and zeroing the size leaves
        // an empty image before the exception goes on.
        release();
        width = 0;
        height = 0;
        throw;
    }
    if (!blocks[0] || (!grey && (!blocks[1] || !blocks[2])) || (withAlpha && !blocks[3])) {
        release();
        width = 0;
        height = 0;
        return false;
    }
    plane[0] = blocks[0];
    // Greyscale points all three at one block, so readers such as GetPixel can index each plane
    // without asking for the layout.
    plane[1] = grey ? blocks[0] : blocks[1];
    plane[2] = grey ? blocks[0] : blocks[2];
    alphaPlane = blocks[3];
    allocated = true;
    return true;
}

void Image::Attach(void* p0, void* p1, void* p2, void* pAlpha, int64_t w, int64_t h, ImageBitDepth depth, bool grey)
{
    // Must run while the flags still describe the old planes: once attached is set, owned planes
    // would no longer be freed.
    FreeBuffers();
    allocated = false;
    swappedOut = false;
    bitDepth = depth;
    bytesPerSample = IsValidBitDepth(depth) ? SampleBytes[depth] : 1;
    width = w;
    height = h;
    singlePlane = grey;
    plane[0] = static_cast<uint8_t*>(p0);
    plane[1] = static_cast<uint8_t*>(p1);
    plane[2] = static_cast<uint8_t*>(p2);
    alphaPlane = static_cast<uint8_t*>(pAlpha);
    swappedAlpha = pAlpha != nullptr;
    statsFingerprint = 0;
    attached = true;
    allocated = true;
}

void Image::Free()
{
    Empty();
    statsFingerprint = 0;
}

void Image::ReleasePixels()
{
    swappedOut = true;
    if (allocated && !attached) {
        // Recorded before FreeBuffers clears alphaPlane, since SwapIn needs it to work out the
        // expected file size. Attached planes skip this branch and are just marked as swapped out.
        swappedAlpha = alphaPlane != nullptr;
        FreeBuffers();
        allocated = false;
    }
}

void Image::CopyFrom(const Image& other)
{
    if (&other == this)
        return;
    if (other.allocated) {
        Allocate(other.width, other.height, other.bitDepth, other.singlePlane, other.alphaPlane != nullptr, false);
        const size_t bytes = static_cast<size_t>(PlaneBytes());
        std::memcpy(plane[0], other.plane[0], bytes);
        if (!singlePlane) {
            std::memcpy(plane[1], other.plane[1], bytes);
            std::memcpy(plane[2], other.plane[2], bytes);
        }
        if (alphaPlane)
            std::memcpy(alphaPlane, other.alphaPlane, bytes);
    } else {
        FreeBuffers();
        allocated = false;
        attached = false;
        // A copy of an image whose pixels are away must still know what it
        // will read back: size, format, layout and alpha presence.
        width = other.width;
        height = other.height;
        bitDepth = other.bitDepth;
        bytesPerSample = other.bytesPerSample;
        singlePlane = other.singlePlane;
        swappedAlpha = other.swappedAlpha;
    }
    // Copied in both cases, because attached planes can be allocated and marked as swapped out at
    // the same time.
    swappedOut = other.swappedOut;
    contentFingerprint = other.contentFingerprint;
    statsFingerprint = 0;
}
