#pragma once

#include <cstdint>

// How much one shooting condition counts when Auto Match compares an image
// with a stored profile. The weight of a priority is its square, so "High"
// outweighs four "Low" criteria; "Match" also makes the criterion mandatory.
enum MatchingPriority : int32_t {
    MatchingIgnore = 0,
    MatchingLow = 1,
    MatchingHigh = 2,
    MatchingMatch = 3,
};

// The six priorities in the order the settings and the cache use them.
struct MatchingPriorities {
    int32_t device = MatchingMatch;
    int32_t iso = MatchingHigh;
    int32_t compression = MatchingLow;
    int32_t resolution = MatchingLow;
    int32_t sharpness = MatchingLow;
    int32_t exposure = MatchingLow;
};

// "Ignore", "Low", "High", "Match"; an empty text for any other value.
const char* MatchingPriorityName(int32_t priority);

// The square of the priority. A value outside 0..3 (a damaged setting) counts
// as "Ignore": its name is empty too, and an unbounded square could
// overflow or swamp every other criterion.
int32_t MatchingPriorityWeight(int32_t priority);
