/*
 * Routes stream output of any entry through the virtual print, so each class writes its own
 * values.
 */
#include "core/tiff/TiffTagEntry.h"

TiffTagEntry::TiffTagEntry(uint32_t tag, uint16_t type, uint32_t count) : tag(tag), type(type), count(count) {}

TiffTagEntry::~TiffTagEntry() = default;

std::ostream& operator<<(std::ostream& out, const TiffTagEntry& entry)
{
    return entry.print(out);
}
