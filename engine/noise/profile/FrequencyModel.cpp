/*
 * Keeps one count per symbol and converts both ways between symbols and cumulative counts, as a
 * range coder needs. Both lookups start from a position whose sum is known, walk the counts from
 * there and remember where they ended. Adapt raises one count and corrects the remembered sums, or
 * rebuilds them after a halving. Init must come first, since the other methods work on the storage
 * it attaches.
 */
#include "noise/profile/FrequencyModel.h"

int32_t FrequencyModel::Init(uint32_t n, uint32_t* countStorage, const uint32_t* initialCounts,
                             uint32_t inc, uint32_t lim, uint8_t adapt)
{
    symbolCount = n;
    counts = countStorage;
    increment = inc;
    limit = lim;
    adaptive = adapt;
    // Summed in 64 bits, so an oversized total is caught by the check at the end instead of
    // wrapping.
    uint64_t sum = 0;
    for (uint32_t s = 0; s < n; ++s) {
        counts[s] = initialCounts ? initialCounts[s] : 1;
        sum += counts[s];
    }
    total = static_cast<uint32_t>(sum);
    partialSymbol[0] = static_cast<uint32_t>(uint64_t(n) * 5 / 22);
    partialSymbol[1] = n / 2;
    partialSymbol[2] = static_cast<uint32_t>(uint64_t(n) * 2 / 3);
    // Needs counts and partialSymbol already filled; for n = 256 the fixed positions are 58, 128
    // and 170.
    RecomputeAids();
    if (n == 0 || lim > MaxTotal || sum > MaxTotal)
        return 1;
    return 0;
}

void FrequencyModel::RecomputeAids()
{
    cachedSymbol = 0;
    cachedCumulative = 0;
    for (int i = 0; i < PartialCount; ++i)
        partialCumulative[i] = WalkFrom(0, 0, partialSymbol[i]);
}

uint32_t FrequencyModel::WalkFrom(uint32_t from, uint32_t cumulative, uint32_t to) const
{
    while (from < to)
        cumulative += counts[from++];
    // Decrementing before the read takes off counts[to] as well, so the result again covers only
    // the symbols below `to`.
    while (from > to)
        cumulative -= counts[--from];
    return cumulative;
}

static uint32_t Distance(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

uint32_t FrequencyModel::CumulativeBelow(uint32_t symbol)
{
    uint32_t fromSymbol = 0;
    uint32_t fromCumulative = 0;
    uint32_t best = symbol;
    if (Distance(symbolCount, symbol) < best) {
        fromSymbol = symbolCount;
        fromCumulative = total;
        best = Distance(symbolCount, symbol);
    }
    if (Distance(cachedSymbol, symbol) < best) {
        fromSymbol = cachedSymbol;
        fromCumulative = cachedCumulative;
        best = Distance(cachedSymbol, symbol);
    }
    for (int i = 0; i < PartialCount; ++i) {
        if (Distance(partialSymbol[i], symbol) < best) {
            fromSymbol = partialSymbol[i];
            fromCumulative = partialCumulative[i];
            best = Distance(partialSymbol[i], symbol);
        }
    }
    uint32_t cumulative = WalkFrom(fromSymbol, fromCumulative, symbol);
    // The end position n is answered from total but not remembered, so cachedSymbol stays a real
    // symbol.
    if (symbol < symbolCount) {
        cachedSymbol = symbol;
        cachedCumulative = cumulative;
    }
    return cumulative;
}

uint32_t FrequencyModel::FindSymbol(uint32_t value, uint32_t* cumulativeBelow)
{
    // Start from the highest known position at or below the value and walk
    // forwards; value < total guarantees the walk ends on a real symbol.
    uint32_t symbol = 0;
    uint32_t cumulative = 0;
    if (cachedCumulative <= value && cachedSymbol > symbol) {
        symbol = cachedSymbol;
        cumulative = cachedCumulative;
    }
    for (int i = 0; i < PartialCount; ++i) {
        if (partialCumulative[i] <= value && partialSymbol[i] > symbol
            && partialSymbol[i] < symbolCount) {
            symbol = partialSymbol[i];
            cumulative = partialCumulative[i];
        }
    }
    // With counts 3, 1, 2 and value 3, 0 + 3 <= 3 moves on to symbol 1, where 3 + 1 > 3 stops the
    // walk.
    while (symbol + 1 < symbolCount && cumulative + counts[symbol] <= value)
        cumulative += counts[symbol++];
    cachedSymbol = symbol;
    cachedCumulative = cumulative;
    *cumulativeBelow = cumulative;
    return symbol;
}

void FrequencyModel::Adapt(uint32_t symbol)
{
    if (!adaptive)
        return;
    counts[symbol] += increment;
    total += increment;
    // Only sums for positions strictly above the symbol include its count.
    if (cachedSymbol > symbol)
        cachedCumulative += increment;
    for (int i = 0; i < PartialCount; ++i)
        if (partialSymbol[i] > symbol)
            partialCumulative[i] += increment;
    if (total > limit) {
        uint32_t sum = 0;
        for (uint32_t s = 0; s < symbolCount; ++s) {
            // Rounds up: 5, 1, 4 become 3, 1, 2, so a non-zero count never drops to 0.
            counts[s] -= counts[s] / 2;
            sum += counts[s];
        }
        total = sum;
        RecomputeAids();
    }
}
