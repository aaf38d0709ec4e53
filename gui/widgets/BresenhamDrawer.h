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

    // Column table of one draw: output column i shows source column
    // floor((X0 + i) * W / zW), stepped with integers (no division per
    // column), the last column repeating past the right edge.
    static void ColumnTable(std::int32_t* columns, int count, std::int64_t X0, std::int64_t W, std::int64_t zW);

    // One row segment of one plane as floats: sample columns[i] - shift of
    // `row` (the caller keeps them inside the row), times toUnit; advances out.
    template <class T>
    static void renderChannelLinePart(float*& out, const T* row, const std::int32_t* columns, int count,
                                      std::int64_t shift, float toUnit);

private:
    GrowingMemoryStack* stack;
    bool ownsStack;
};
