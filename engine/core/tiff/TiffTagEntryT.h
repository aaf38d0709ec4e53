/*
 * Keeps a tag's values in native form behind a base class that knows nothing of T, so holders of
 * base pointers can copy and print entries without a cast. print writes the header fields and
 * hands the value to printValue, where overload resolution picks the form: lists go element by
 * element, 8-bit integers become numbers, other values go to operator<<. The constructor stores
 * type, count and value as given, so the caller must pass three that agree.
 */
#pragma once

#include "core/tiff/TiffTagEntry.h"

#include <string>
#include <vector>

// A tag entry holding its values as T: a scalar for count 1, a vector for
// other counts, a string for ASCII. Rationals are held as float quotients.
template <class T>
class TiffTagEntryT : public TiffTagEntry {
public:
    TiffTagEntryT(uint32_t tag, uint16_t type, uint32_t count, T value)
        : TiffTagEntry(tag, type, count), value(std::move(value))
    {
    }

    // The copy constructor is private, so std::make_unique could not reach it, while new inside
    // the class can. The copy takes the whole vector or string with it and shares nothing with the
    // original.
    std::unique_ptr<TiffTagEntry> clone() const override { return std::unique_ptr<TiffTagEntry>(new TiffTagEntryT(*this)); }

    std::ostream& print(std::ostream& out) const override
    {
        // The cast makes counts above 2147483647 print as negative numbers: 4294967295 shows as
        // -1.
        out << '{' << tag << ',' << type << ',' << static_cast<int32_t>(count) << ",(";
        printValue(out, value);
        return out << ")}";
    }

    T value;

private:
    TiffTagEntryT(const TiffTagEntryT&) = default;

    template <class V>
    static void printValue(std::ostream& out, const V& v) { out << v; }
    // Streamed directly, an 8-bit value would come out as a character, 65 as the letter A. These
    // two non-template overloads win over the generic template on an exact match, for list
    // elements too.
    static void printValue(std::ostream& out, uint8_t v) { out << static_cast<unsigned>(v); }
    static void printValue(std::ostream& out, int8_t v) { out << static_cast<int>(v); }
    template <class V>
    static void printValue(std::ostream& out, const std::vector<V>& list)
    {
        // Tag 258, type 3, count 3 with the values 8, 8, 8 prints as {258,3,3,([8,8,8])}; an empty
        // list prints as [].
        out << '[';
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                out << ',';
            printValue(out, list[i]);
        }
        out << ']';
    }
};

// The seventeen classes the reader makes and the writer understands.
using TiffByteEntry = TiffTagEntryT<uint8_t>;
using TiffByteListEntry = TiffTagEntryT<std::vector<uint8_t>>;
using TiffCharEntry = TiffTagEntryT<int8_t>;                 // SBYTE, UNDEFINED
using TiffCharListEntry = TiffTagEntryT<std::vector<int8_t>>;
using TiffShortEntry = TiffTagEntryT<uint16_t>;
using TiffShortListEntry = TiffTagEntryT<std::vector<uint16_t>>;
using TiffSShortEntry = TiffTagEntryT<int16_t>;
using TiffSShortListEntry = TiffTagEntryT<std::vector<int16_t>>;
using TiffLongEntry = TiffTagEntryT<uint32_t>;
using TiffLongListEntry = TiffTagEntryT<std::vector<uint32_t>>;
using TiffSLongEntry = TiffTagEntryT<int32_t>;
using TiffSLongListEntry = TiffTagEntryT<std::vector<int32_t>>;
using TiffFloatEntry = TiffTagEntryT<float>;                 // RATIONAL, SRATIONAL, FLOAT
using TiffFloatListEntry = TiffTagEntryT<std::vector<float>>;
using TiffDoubleEntry = TiffTagEntryT<double>;
using TiffDoubleListEntry = TiffTagEntryT<std::vector<double>>;
using TiffStringEntry = TiffTagEntryT<std::string>;

extern template class TiffTagEntryT<uint8_t>;
extern template class TiffTagEntryT<std::vector<uint8_t>>;
extern template class TiffTagEntryT<int8_t>;
extern template class TiffTagEntryT<std::vector<int8_t>>;
extern template class TiffTagEntryT<uint16_t>;
extern template class TiffTagEntryT<std::vector<uint16_t>>;
extern template class TiffTagEntryT<int16_t>;
extern template class TiffTagEntryT<std::vector<int16_t>>;
extern template class TiffTagEntryT<uint32_t>;
extern template class TiffTagEntryT<std::vector<uint32_t>>;
extern template class TiffTagEntryT<int32_t>;
extern template class TiffTagEntryT<std::vector<int32_t>>;
extern template class TiffTagEntryT<float>;
extern template class TiffTagEntryT<std::vector<float>>;
extern template class TiffTagEntryT<double>;
extern template class TiffTagEntryT<std::vector<double>>;
extern template class TiffTagEntryT<std::string>;
