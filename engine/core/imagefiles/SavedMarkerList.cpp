/*
 * Keeps a JPEG's metadata segments as private heap copies in a fixed array. Capture, Put and
 * Assign each go through CopyPayload and raise count only after the copy exists, so entries
 * 0..count-1 stay packed and own their bytes, and a refused allocation loses one segment rather
 * than leaving a hole. Clear, also run by the destructor, gives the memory back.
 */
#include "core/imagefiles/SavedMarkerList.h"

#include "core/memory/Memory.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace Dovrin {

namespace {

uint8_t* CopyPayload(const uint8_t* data, uint32_t length) {
    // May fail: a segment is optional metadata and never worth an alert.
    auto* copy = static_cast<uint8_t*>(::Malloc(length, ::TagMayFail));
    if (copy != nullptr) std::memcpy(copy, data, length);
    return copy;
}
}  // namespace

SavedMarkerList::~SavedMarkerList() { Clear(); }

void SavedMarkerList::Clear() {
    for (SavedMarker& m : items) {
        if (m.data != nullptr) ::Free(m.data);
        m = SavedMarker();
    }
    count = 0;
}

void SavedMarkerList::Assign(const SavedMarkerList& other) {
    // Clear would free the very payloads about to be copied.
    if (&other == this) return;
    Clear();
    for (int64_t i = 0; i < other.count && i < Capacity; ++i) {
        const SavedMarker& m = other.items[i];
        uint8_t* copy = m.data != nullptr && m.length > 0 ? CopyPayload(m.data, m.length) : nullptr;
        if (copy == nullptr) continue;
        items[count].data = copy;
        items[count].code = m.code;
        items[count].length = m.length;
        ++count;
    }
}

SavedMarker* SavedMarkerList::Find(uint8_t code) {
    for (int64_t i = 0; i < count; ++i)
        if (items[i].code == code) return &items[i];
    return nullptr;
}

bool SavedMarkerList::Put(uint8_t code, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0 || length > MaxLength) return false;
    SavedMarker* existing = Find(code);
    // A full list still accepts a new payload for a code it already holds.
    if (existing == nullptr && count >= Capacity) return false;
    // Copied before the old payload is freed, so a refusal leaves the entry as it was and `data`
    // may even point into that payload.
    uint8_t* copy = CopyPayload(data, length);
    if (copy == nullptr) return false;
    if (existing != nullptr) {
        ::Free(existing->data);
        existing->data = copy;
        existing->length = length;
        return true;
    }
    items[count].data = copy;
    items[count].code = code;
    items[count].length = length;
    ++count;
    return true;
}

void SavedMarkerList::Capture(jpeg_decompress_struct* decoder) {
    // Entries are appended after those already held, so a list with 30 in use takes 2 more.
    for (jpeg_saved_marker_ptr m = decoder->marker_list; m != nullptr && count < Capacity; m = m->next) {
        // libjpeg may have truncated a segment; keep what it holds.
        const uint32_t length = m->data_length;
        if (m->data == nullptr || length == 0 || length > MaxLength) continue;
        uint8_t* copy = CopyPayload(m->data, length);
        if (copy == nullptr) continue;
        items[count].data = copy;
        items[count].code = uint8_t(m->marker);
        items[count].length = length;
        ++count;
    }
}

}  // namespace Dovrin
