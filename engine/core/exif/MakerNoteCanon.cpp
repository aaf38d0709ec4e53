#include "core/exif/MakerNote.h"

#include <cmath>
#include <cstdlib>

namespace Dovrin {

// Canon maker note: a plain directory at the note's start whose offsets are
// file offsets. ISO comes from the camera-settings array (tag 1, element 16)
// or, failing that, from the shot-information array (tag 4).

namespace {

const uint16_t CanonTagCameraSettings = 1;
const uint16_t CanonTagShotInfo = 4;
const uint16_t TypeShort = 3;
const uint32_t CanonMaxEntries = 180;

// Camera-settings ISO codes of 16384 and below.
struct CanonIsoCode {
    uint16_t code;
    int32_t iso;
};
const CanonIsoCode CanonIsoCodes[] = {{16, 50}, {17, 100}, {18, 200}, {19, 400}, {20, 800}};

// Reads element `element` of a SHORT array of `count` values at file offset
// `offset`; the whole array must lie inside the note.
bool ArrayElement(const MakerNote& note, uint32_t offset, uint32_t count, uint32_t element, uint16_t& value) {
    uint64_t index = 0;
    if (!note.ResolveOffset(offset, index) || !note.Holds(index, 2 * uint64_t(count))) return false;
    return element < count && note.U16(index + 2 * uint64_t(element), value);
}

int32_t IsoFromCameraSettings(uint16_t h) {
    if (h > 16384) {
        const int32_t v = h & 0x3FFF;
        return v > 6400 ? 0 : v;
    }
    for (const CanonIsoCode& c : CanonIsoCodes)
        if (c.code == h) return c.iso;
    return 0;
}

int32_t IsoFromShotInfo(int16_t a, int16_t b) {
    if (b == 0) return 0;
    const int32_t i = (int32_t(a) + b > 0) ? int32_t(a) + b : int32_t(b);
    int32_t j = std::abs(i);
    int32_t kBits = j & 31;
    j -= kBits;
    float k = float(kBits);
    if (kBits == 12) k = 32.0f / 3.0f;
    else if (kBits == 20) k = 64.0f / 3.0f;
    const float l = (i < 0 ? -1.0f : 1.0f) * (float(j) + k) / 32.0f;
    if (l < 3.0f || l > 16.0f) return 0;
    const double v = std::exp(double(l) * std::log(2.0)) * 3.125;
    return int32_t(v + 0.5);
}

}  // namespace

int32_t ReadCanonIso(MakerNote note) {
    uint16_t n = 0;
    if (!note.U16(0, n)) return 0;
    if (n > CanonMaxEntries) {
        note.SetBigEndian(!note.BigEndian());
        note.U16(0, n);
        if (n > CanonMaxEntries) return 0;
    }
    MakerNoteDirectory dir(note, 0, n);
    MakerNoteEntry e;
    for (uint32_t i = 0; dir.Entry(i, e); ++i) {
        if (e.tag == CanonTagCameraSettings && e.type == TypeShort && e.count > 16) {
            uint16_t h = 0;
            if (ArrayElement(note, e.value, e.count, 16, h)) {
                const int32_t v = IsoFromCameraSettings(h);
                if (v != 0) return v;
            }
        } else if (e.tag == CanonTagShotInfo && e.type == TypeShort) {
            uint16_t a = 0, b = 0;
            if (e.count > 2 && ArrayElement(note, e.value, e.count, 1, a) &&
                ArrayElement(note, e.value, e.count, 2, b))
                return IsoFromShotInfo(int16_t(a), int16_t(b));
            return 0;
        }
    }
    return 0;
}

}  // namespace Dovrin
