#pragma once

#include <cstdint>

// Adaptive symbol statistics of the sample-image range coder. The counts
// live in storage the caller owns (the coder keeps them on its stack).
//
// The cumulative count below a symbol is found by walking from the nearest
// position whose cumulative count is known: the start, the total at the
// end, the symbol looked up last, or one of three fixed positions
// (n * 5 / 22, n / 2, 2n / 3). These aids only shorten the walks; the coded
// bytes depend on the counts alone.
class FrequencyModel
{
public:
    static constexpr uint32_t MaxTotal = 0x10000;

    // Returns 0, or 1 when the limit or the initial total exceeds 0x10000 or
    // there are no symbols. Without initial counts every count is 1.
    int32_t Init(uint32_t symbolCount, uint32_t* countStorage, const uint32_t* initialCounts,
                 uint32_t increment, uint32_t limit, uint8_t adaptive);

    uint32_t SymbolCount() const { return symbolCount; }
    uint32_t Total() const { return total; }
    uint32_t Count(uint32_t symbol) const { return counts[symbol]; }

    // Sum of the counts of the symbols below `symbol` (symbol <= n).
    uint32_t CumulativeBelow(uint32_t symbol);

    // The symbol s with cum(s) <= value < cum(s) + count(s); value < total.
    uint32_t FindSymbol(uint32_t value, uint32_t* cumulativeBelow);

    // Counts the symbol once more (when adaptive) and halves all counts when
    // the total passes the limit.
    void Adapt(uint32_t symbol);

private:
    static constexpr int PartialCount = 3;

    uint32_t WalkFrom(uint32_t fromSymbol, uint32_t fromCumulative, uint32_t toSymbol) const;
    void RecomputeAids();

    uint32_t symbolCount = 0;
    uint32_t* counts = nullptr;
    uint32_t total = 0;
    uint32_t increment = 0;
    uint32_t limit = 0;
    uint8_t adaptive = 0;
    uint32_t cachedSymbol = 0;
    uint32_t cachedCumulative = 0;
    uint32_t partialSymbol[PartialCount] = {};
    uint32_t partialCumulative[PartialCount] = {};
};
