/*
 * Turns one raw image row into a type byte plus filtered bytes, ready for deflate. The adaptive
 * path writes the unfiltered candidate straight to the output, then builds the others in a scratch
 * buffer and copies one over when its sum is lower. That buffer belongs to the object, so two
 * threads must not filter through the same one at once.
 */
#include "core/imagefiles/PngRowFilter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Dovrin {

namespace {

enum : uint8_t { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// Reads the byte as signed: 255 stands for -1 and counts 1, 128 counts 128.
inline uint32_t Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// Ties go to a, then b, and a decoder must repeat that order. With a=10, b=20, c=15, p is 15 and
// the distances 5, 5, 0 pick c.
inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    if (pb <= pc) return uint8_t(b);
    return uint8_t(c);
}

// Writes the filtered bytes (without the type byte) and returns their sum
// of magnitudes.
uint64_t Apply(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
    uint64_t sum = 0;
    // The first pixel has no left neighbour, so it counts as zero; Paeth then reduces to the byte
    // above.
    const size_t lead = bpp < n ? bpp : n;
    switch (type) {
    case FilterSub:
        for (size_t i = 0; i < lead; ++i) sum += Magnitude(out[i] = row[i]);
        for (size_t i = lead; i < n; ++i) sum += Magnitude(out[i] = uint8_t(row[i] - row[i - bpp]));
        break;
    case FilterUp:
        for (size_t i = 0; i < n; ++i) sum += Magnitude(out[i] = uint8_t(row[i] - prior[i]));
        break;
    case FilterAverage:
        for (size_t i = 0; i < lead; ++i) sum += Magnitude(out[i] = uint8_t(row[i] - (prior[i] >> 1)));
        // The sum needs nine bits: 200 and 100 average to 150, but 22 if wrapped.
        for (size_t i = lead; i < n; ++i)
            sum += Magnitude(out[i] = uint8_t(row[i] - ((unsigned(row[i - bpp]) + prior[i]) >> 1)));
        break;
    case FilterPaeth:
        for (size_t i = 0; i < lead; ++i) sum += Magnitude(out[i] = uint8_t(row[i] - prior[i]));
        for (size_t i = lead; i < n; ++i)
            sum += Magnitude(out[i] = uint8_t(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp])));
        break;
    default:
        for (size_t i = 0; i < n; ++i) sum += Magnitude(out[i] = row[i]);
        break;
    }
    return sum;
}

}  // namespace

PngRowFilter::PngRowFilter(size_t rowBytes, int pixelBytes, bool adaptive)
    : rowBytes_(rowBytes), pixelBytes_(pixelBytes > 0 ? size_t(pixelBytes) : 1), adaptive_(adaptive) {
    // The extra byte keeps the request nonzero even for an empty row, where null could otherwise
    // pass for failure.
    zeros_ = static_cast<uint8_t*>(std::calloc(rowBytes_ + 1, 1));
    trial_ = static_cast<uint8_t*>(std::malloc(rowBytes_ + 1));
    // A throwing constructor skips the destructor, so whichever buffer succeeded is freed here.
    if (zeros_ == nullptr || trial_ == nullptr) {
        std::free(zeros_);
        std::free(trial_);
        throw std::bad_alloc();
    }
}

PngRowFilter::~PngRowFilter() {
    std::free(zeros_);
    std::free(trial_);
}

void PngRowFilter::Filter(const uint8_t* row, const uint8_t* prior, uint8_t* out) {
    if (prior == nullptr) prior = zeros_;
    out[0] = FilterNone;
    if (!adaptive_) {
        std::memcpy(out + 1, row, rowBytes_);
        return;
    }
    // `out` holds the best so far; a better candidate is made in `trial_`
    // and copied over.
    uint64_t best = Apply(FilterNone, row, prior, rowBytes_, pixelBytes_, out + 1);
    for (uint8_t type = FilterSub; type <= FilterPaeth; ++type) {
        const uint64_t sum = Apply(type, row, prior, rowBytes_, pixelBytes_, trial_ + 1);
        if (sum < best) {
            best = sum;
            trial_[0] = type;
            std::memcpy(out, trial_, rowBytes_ + 1);
        }
    }
}

}  // namespace Dovrin
