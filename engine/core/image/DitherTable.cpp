#include "core/image/DitherTable.h"

namespace {

struct DitherValues {
    alignas(16) float values[DitherTableSize];
};

constexpr DitherValues BuildDitherTable()
{
    DitherValues table{};
    uint32_t x = DitherTableSeed;
    for (int k = 0; k < DitherTableSize; ++k) {
        for (int step = 0; step < 10; ++step)
            x = DitherStep(x);
        table.values[k] = static_cast<float>(static_cast<int>(x & 0x7Fu) - 63) / 256.0f;
    }
    return table;
}

// Computed by the compiler: the table exists before any static initialiser
// of another file can read it.
constexpr DitherValues Table = BuildDitherTable();

} // namespace

const float (&DitherTable)[DitherTableSize] = Table.values;
