#pragma once

// The one-byte boolean that the GUI's signals carry (veto flags, busy states).
using Bool = bool;
