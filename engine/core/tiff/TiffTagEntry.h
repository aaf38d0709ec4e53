#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

// One field of a directory: tag number, field type, the count as the file
// counts it, and (in TiffTagEntryT) the values in a native form.
class TiffTagEntry {
public:
    TiffTagEntry(uint32_t tag, uint16_t type, uint32_t count);
    virtual ~TiffTagEntry();

    // A deep copy of the same class; the caller owns it.
    virtual std::unique_ptr<TiffTagEntry> clone() const = 0;
    // Writes {tag,type,count,(value)}.
    virtual std::ostream& print(std::ostream& out) const = 0;

    uint32_t tag;
    uint16_t type;
    uint32_t count;

protected:
    TiffTagEntry(const TiffTagEntry&) = default;
    TiffTagEntry& operator=(const TiffTagEntry&) = default;
};

std::ostream& operator<<(std::ostream& out, const TiffTagEntry& entry);
