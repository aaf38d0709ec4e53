#pragma once

#include "widgets/AbstractDrawer.h"

#include <cstdint>

class GrowingMemoryStack;

// Nearest-neighbour drawer: output column i shows source column
// floor((X0 + i) * W / zW), found by integer stepping (no division or
// floating point per pixel); rows likewise. Row buffers come from a scratch
// stack, so a warm drawer allocates nothing per paint.
class BresenhamDrawer : public AbstractDrawer {
public:
    // Uses `stack` when given, else a stack of its own.
    explicit BresenhamDrawer(const Image* src, GrowingMemoryStack* stack = nullptr);
    ~BresenhamDrawer() override;

    void draw(QImage& out, const QRectF& rect, double zoom) override;
    void pixelValues(int x, int y, float& channel0, float& channel1, float& channel2, float& fourth,
                     int& format) override;

    // Display byte of a display value: integer part of v + 0.5, 0..255.
    static inline int ExportTo8(float v)
    {
        const float t = v + 0.5f;
        if (!(t >= 1.0f))
            return 0;
        if (t >= 255.0f)
            return 255;
        return int(t);
    }

    // Column stepping of one row segment: writes `count` samples of one plane
    // row (row length `rowLength`, element of source column c at c - shift,
    // clamped to the row) as floats and advances `out`, the column and the
    // running error.
    struct Stepper {
        std::int64_t column;
        std::int64_t error;
        std::int64_t whole;     // W / zW
        std::int64_t remainder; // W % zW
        std::int64_t zoomedWidth;
    };
    template <class T>
    static void renderChannelLinePart(float*& out, const T* row, std::int64_t rowLength, std::int64_t shift,
                                      int count, Stepper& step, float toUnit);

private:
    GrowingMemoryStack* stack;
    bool ownsStack;
};
