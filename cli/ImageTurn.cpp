/*
 * Points the engine at this object's own profile and preset.
 */
#include "ImageTurn.h"

#include "noise/stages/FilterParams.h"

namespace Dovrin {

ImageTurn::ImageTurn()
{
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
}

}  // namespace Dovrin
