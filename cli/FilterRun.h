#pragma once

#include "noise/match/MatchingPriority.h"

class FilterEngine;
class Image;

namespace Dovrin {

struct BatchRunner;
struct CommandLineOptions;

// The filtering run: every image of the list through load, device noise
// profile, optional Zedi Rere-Vaza, filter settings, filtering and saving,
// each ending with "*** OK ***" or an error report; the runner counts.
void FilterImages(BatchRunner& runner);

// Auto Profile of one image into the engine's current profile:
// 0 built from a large uniform area, 1 building failed, 2 no uniform area
// (or a side under 128 pixels), 3 built from a small area, 4 built although
// no large uniform area was found.
int AutoProfileImage(FilterEngine& engine, const Image& image);

// The six matching priorities of the options.
MatchingPriorities PrioritiesOf(const CommandLineOptions& options);

// The extra reasons a filtered image is refused before anything is done,
// after the usual "Dovrin tried to save image to file:" head.
extern const char* const ReplacesInputReason;
extern const char* const WrittenThisRunReason;

} // namespace Dovrin
