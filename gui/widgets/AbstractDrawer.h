#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

class Image;
class QImage;

// Turns an engine image into display pixels for one view: the exposed part
// at device resolution, in one of sixteen viewer modes, with the view's
// brightness levels, optionally with an alternative image (filtered result
// or preview) over a rectangle of the source, blended through a mask.
// The drawer owns no image: every pointer is borrowed from the task.
class AbstractDrawer {
public:
    enum Mode {
        ModeNormal = 0,
        ModeR = 1,
        ModeG = 2,
        ModeB = 3,
        ModeY = 4,
        ModeCr = 5,
        ModeCb = 6,
        ModeYHigh = 7,
        ModeYMid = 8,
        ModeYLow = 9,
        ModeCrHigh = 10,
        ModeCrMid = 11,
        ModeCrLow = 12,
        ModeCbHigh = 13,
        ModeCbMid = 14,
        ModeCbLow = 15,
    };
    static constexpr int ModeCount = 16;

    explicit AbstractDrawer(const Image* src);
    virtual ~AbstractDrawer();
    AbstractDrawer(const AbstractDrawer&) = delete;
    AbstractDrawer& operator=(const AbstractDrawer&) = delete;

    // Fills `out` (Format_RGB32, the device size of the area) with the scene
    // area whose top-left is rect's, at `zoom` device pixels per source pixel.
    virtual void draw(QImage& out, const QRectF& rect, double zoom) = 0;
    // Values of source pixel (x, y) as shown (0..255 scale, fourth 255
    // without a fourth buffer) and the sample format they came from.
    virtual void pixelValues(int x, int y, float& channel0, float& channel1, float& channel2, float& fourth,
                             int& format) = 0;

    void resetAltImage();
    // Where the alternative image is drawn: altRect, cut to maskRect when a
    // mask with pixels is set.
    QRect altArea() const;

    static QString modeCaption(Mode mode);
    // Brightness parameters for a level setting 0..100 (50 neutral) and the
    // source range on the 0..255 scale: display = value * scale + offset.
    static void ComputeLevels(Mode mode, int level, float minValue, float maxValue, float& scale, float& offset);

    const Image* srcImage;
    const Image* altImage = nullptr;
    const Image* srcFreqImage = nullptr;
    const Image* altFreqImage = nullptr;
    const Image* maskImage = nullptr;
    QRect maskRect = QRect(0, 0, -1, -1);
    QRect altRect = QRect(0, 0, -1, -1);
    Mode mode = ModeNormal;
    int altStamp = 0;
    float levelScale = 1.0f;
    float levelOffset = 0.0f;
    bool showAlt = true;
};
