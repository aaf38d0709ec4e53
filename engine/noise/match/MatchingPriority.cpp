/*
 * Maps a matching priority to its name and to its weight.
 */
#include "noise/match/MatchingPriority.h"

const char* MatchingPriorityName(int32_t priority)
{
    switch (priority) {
    case MatchingIgnore:
        return "Ignore";
    case MatchingLow:
        return "Low";
    case MatchingHigh:
        return "High";
    case MatchingMatch:
        return "Match";
    default:
        return "";
    }
}

int32_t MatchingPriorityWeight(int32_t priority)
{
    // The range test runs before the multiplication, so 9 is the largest result.
    return priority >= MatchingIgnore && priority <= MatchingMatch ? priority * priority : 0;
}
