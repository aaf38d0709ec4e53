#include "noise/stages/FilterParams.h"

// A noise level factor of 1.6 puts the noise/detail decision between 1.2 and
// 2 times a band's 99th-percentile noise energy.
const FilterParams kDefaultFilterParams = {
    {1.6f, 1.6f, 1.6f, 1.6f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0, 0, 1, 0, 4, 2,
};
