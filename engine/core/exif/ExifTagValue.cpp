/*
 * Looks up single directory entries and hands out their values as plain C++ types. The scalar
 * readers share EntryOf, which tests the entry's class by dynamic_cast, and some also compare the
 * TIFF type; the list and byte readers try the single-value class first and then the vector class.
 * Failure is reported by the return value, not by an exception of their own, so callers can chain
 * look-ups as fallbacks.
 */
#include "core/exif/ExifTagValue.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffTagEntryT.h"

namespace Dovrin {

namespace {
// Gives null for a null directory, a missing tag and an entry of another class alike, since
// dynamic_cast of a null pointer is null.
template <class T>
const TiffTagEntryT<T>* EntryOf(const TiffDirectory* directory, uint32_t tag) {
    if (directory == nullptr) return nullptr;
    return dynamic_cast<const TiffTagEntryT<T>*>(directory->getTag(tag));
}
}  // namespace

bool ExifTagText(const TiffDirectory* directory, uint32_t tag, std::string& value) {
    const auto* e = EntryOf<std::string>(directory, tag);
    if (e == nullptr) return false;
    // Texts end at their first NUL, whatever the count said.
    value = std::string(e->value.c_str());
    return true;
}

bool ExifTagShort(const TiffDirectory* directory, uint32_t tag, uint16_t& value) {
    const auto* e = EntryOf<uint16_t>(directory, tag);
    // Class and type are both checked, so an entry that merely shares the uint16_t storage is
    // refused.
    if (e == nullptr || e->type != TiffFieldType::Short) return false;
    value = e->value;
    return true;
}

bool ExifTagLong(const TiffDirectory* directory, uint32_t tag, uint32_t& value) {
    const auto* e = EntryOf<uint32_t>(directory, tag);
    if (e == nullptr || e->type != TiffFieldType::Long) return false;
    value = e->value;
    return true;
}

// The class alone decides here, whatever the field type says; a list of floats is a different
// class and counts as absent.
bool ExifTagFloat(const TiffDirectory* directory, uint32_t tag, float& value) {
    const auto* e = EntryOf<float>(directory, tag);
    if (e == nullptr) return false;
    value = e->value;
    return true;
}

// The type must match exactly: a LONG entry fails when SHORT is asked, so ReadIso calls this once
// for each type.
bool ExifTagUnsignedList(const TiffDirectory* directory, uint32_t tag, uint16_t type,
                         std::vector<uint32_t>& values) {
    if (directory == nullptr) return false;
    const TiffTagEntry* entry = directory->getTag(tag);
    if (entry == nullptr || entry->type != type) return false;
    // Old content goes only after the type has matched, so the result never adds to an earlier
    // list.
    values.clear();
    if (type == TiffFieldType::Short) {
        if (const auto* s = dynamic_cast<const TiffTagEntryT<uint16_t>*>(entry)) {
            values.push_back(s->value);
            return true;
        }
        if (const auto* l = dynamic_cast<const TiffTagEntryT<std::vector<uint16_t>>*>(entry)) {
            values.assign(l->value.begin(), l->value.end());
            return true;
        }
    } else if (type == TiffFieldType::Long) {
        if (const auto* s = dynamic_cast<const TiffTagEntryT<uint32_t>*>(entry)) {
            values.push_back(s->value);
            return true;
        }
        if (const auto* l = dynamic_cast<const TiffTagEntryT<std::vector<uint32_t>>*>(entry)) {
            values = l->value;
            return true;
        }
    }
    return false;
}

// Accepts entries by class without looking at the type; FindMakerNote checks for UNDEFINED itself
// beforehand.
bool ExifTagBytes(const TiffDirectory* directory, uint32_t tag, std::vector<uint8_t>& bytes) {
    if (directory == nullptr) return false;
    const TiffTagEntry* entry = directory->getTag(tag);
    if (entry == nullptr) return false;
    bytes.clear();
    if (const auto* c = dynamic_cast<const TiffTagEntryT<int8_t>*>(entry)) {
        // The entry holds signed bytes; the conversion keeps the bit pattern, so -1 becomes 255.
        // The list below converts in the same way.
        bytes.push_back(uint8_t(c->value));
        return true;
    }
    if (const auto* l = dynamic_cast<const TiffTagEntryT<std::vector<int8_t>>*>(entry)) {
        bytes.assign(l->value.begin(), l->value.end());
        return true;
    }
    return false;
}

uint16_t ExifTagType(const TiffDirectory* directory, uint32_t tag) {
    if (directory == nullptr) return 0;
    const TiffTagEntry* entry = directory->getTag(tag);
    return entry != nullptr ? entry->type : 0;
}

}  // namespace Dovrin
