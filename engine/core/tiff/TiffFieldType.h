#pragma once

#include <cstdint>

// The TIFF 6.0 field types by number.
struct TiffFieldType {
    enum : uint16_t {
        Byte = 1,
        Ascii = 2,
        Short = 3,
        Long = 4,
        Rational = 5,
        SByte = 6,
        Undefined = 7,
        SShort = 8,
        SLong = 9,
        SRational = 10,
        Float = 11,
        Double = 12,
    };

    // Bytes of one value; 0 for a type number the library does not know.
    static uint32_t size(uint16_t type)
    {
        static const uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        return type < 13 ? sizes[type] : 0;
    }
};
