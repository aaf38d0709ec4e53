#pragma once

namespace Dovrin {

struct BatchRunner;

// The calibration-target run: one device noise profile per input image,
// saved beside the image or under the destination folder with the input
// folder's structure reproduced.
void BuildTargetProfiles(BatchRunner& runner);

} // namespace Dovrin
