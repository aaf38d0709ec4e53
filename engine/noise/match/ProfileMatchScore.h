#pragma once

// How far apart two values of one shooting condition are, 0 (equal) to 1:
// 0 when equal; 1 when either is 0, their signs differ or either is not a
// number; otherwise (larger - smaller) / larger of the magnitudes.
float RelativeDifference(float a, float b);

// The same for a field that either side may lack: both present, the
// relative difference; only one present, 1; neither, 0.
float PresentDifference(bool aPresent, float a, bool bPresent, float b);
