#pragma once

#include <cstddef>
#include <cstdint>

namespace Dovrin {

// PNG row filtering (filter method 0). `out` receives the filter type byte
// followed by `rowBytes` filtered bytes; `prior` is the unfiltered row above
// (null for the first row, which PNG treats as zeros); `pixelBytes` is the
// distance to the left neighbour (bytes per complete pixel, at least 1).
//
// With `adaptive` the filter is chosen per row the way libpng chooses it:
// the one whose output has the smallest sum of absolute values (bytes taken
// as signed), ties to the earlier of None, Sub, Up, Average, Paeth. Without
// it every row is stored unfiltered (type None), which is what a stored,
// uncompressed stream wants.
class PngRowFilter {
public:
    PngRowFilter(size_t rowBytes, int pixelBytes, bool adaptive);
    ~PngRowFilter();
    PngRowFilter(const PngRowFilter&) = delete;
    PngRowFilter& operator=(const PngRowFilter&) = delete;

    void Filter(const uint8_t* row, const uint8_t* prior, uint8_t* out);

private:
    size_t rowBytes_;
    size_t pixelBytes_;
    bool adaptive_;
    uint8_t* zeros_ = nullptr;  // the row above the first
    uint8_t* trial_ = nullptr;  // one candidate, filter byte included
};

}  // namespace Dovrin
