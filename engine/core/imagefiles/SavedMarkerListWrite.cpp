#include "core/imagefiles/SavedMarkerList.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace Dovrin {

namespace {

const uint8_t MarkerApp0 = 0xE0;
const uint8_t MarkerApp14 = 0xEE;

bool IsJfifSegment(const SavedMarker& m) {
    return m.code == MarkerApp0 && m.length >= 5 && std::memcmp(m.data, "JFIF\0", 5) == 0;
}

bool IsAdobeSegment(const SavedMarker& m) {
    return m.code == MarkerApp14 && m.length >= 5 && std::memcmp(m.data, "Adobe", 5) == 0;
}

}  // namespace

void SavedMarkerList::WriteAll(jpeg_compress_struct* encoder) const {
    for (int64_t i = 0; i < count && i < Capacity; ++i) {
        const SavedMarker& m = items[i];
        if (m.data == nullptr || m.length == 0 || m.length > MaxLength) continue;
        if (IsJfifSegment(m) && encoder->write_JFIF_header) continue;
        // The Adobe segment's colour transform flag describes the source's
        // encoding, not ours: a decoder trusting it would show our YCbCr
        // data with wrong colours. It is never copied.
        if (IsAdobeSegment(m)) continue;
        jpeg_write_marker(encoder, m.code, m.data, m.length);
    }
}

}  // namespace Dovrin
