#pragma once
// The calibration target: sixteen coloured squares in two groups of two
// columns by four rows, a large even patch between them and two texts, on a
// 4:3 rectangle centred in a grey field. Shot or scanned out of focus it
// gives the profiling commands large uniform areas of known colours.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

class QPaintDevice;

// The largest 4:3 rectangle that fits a w x h field, centred (an odd
// remainder goes to the right and the bottom).
QRect CalibrationTargetRect(int width, int height);

// Colour number 0..15 of the squares (8 x group + 2 x row + column).
QColor CalibrationTargetColor(int number);

// The colour of the central patch and of the field around the target.
QColor CalibrationTargetPatchColor();
QColor CalibrationTargetFieldColor();

// The size of the saved target image for a desktop of the given size: as
// high as the desktop and 4:3 wide when the desktop is wider than 4:3,
// otherwise as wide and 3:4 high.
QSize CalibrationTargetSaveSize(const QSize& desktop);

// Paints the target into `device`, which must be at least width x height.
// The advice text is centred between the central patch and `textBottom`.
void PaintCalibrationTarget(int width, int height, int textBottom, QPaintDevice* device);

// A width x height shot of the target as a camera focused at infinity takes
// it: blurred, with Gaussian noise of `sigma` levels drawn from `seed`. For
// the screenshots of the profiling dialogs and their tests.
QImage NoisyCalibrationShot(int width, int height, double sigma, unsigned seed);
