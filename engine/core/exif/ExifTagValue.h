#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TiffDirectory;
class TiffTagEntry;

namespace Dovrin {

// Typed look-ups of one tag of a directory for the EXIF readers. A tag
// counts only when its entry exists and holds a value of the asked class;
// anything else is "absent" (false) and leaves the output untouched.
bool ExifTagText(const TiffDirectory* directory, uint32_t tag, std::string& value);
bool ExifTagShort(const TiffDirectory* directory, uint32_t tag, uint16_t& value);
bool ExifTagLong(const TiffDirectory* directory, uint32_t tag, uint32_t& value);
// RATIONAL, SRATIONAL and FLOAT of count 1 (the library keeps rationals as
// their quotient).
bool ExifTagFloat(const TiffDirectory* directory, uint32_t tag, float& value);
// SHORT or LONG values, one or a list, widened to 32 bits.
bool ExifTagUnsignedList(const TiffDirectory* directory, uint32_t tag, uint16_t type,
                         std::vector<uint32_t>& values);
// The bytes of an UNDEFINED (or SBYTE) entry, one or a list.
bool ExifTagBytes(const TiffDirectory* directory, uint32_t tag, std::vector<uint8_t>& bytes);
// The entry's TIFF field type, or 0 when the tag is absent.
uint16_t ExifTagType(const TiffDirectory* directory, uint32_t tag);

}  // namespace Dovrin
