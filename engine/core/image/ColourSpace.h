#pragma once

#include <cstdint>

// The three colour spaces in which noise is measured and filtered, selected by
// a profile's colour-space index: 0 RGB, 1 YCrCb, 2 YCrCb Symmetric. Planes
// are floats on the 0..255 scale; colour-difference channels are centred on
// 127.5. Conversions may run in place (each element is read before it is
// written).

constexpr int ColourSpaceCount = 3;

using ColourSpaceConversion = void (*)(const float* in0, const float* in1, const float* in2,
                                       float* out0, float* out1, float* out2, int64_t n);
// Writes nine floats, row k giving the weights of the noise variances of R, G
// and B in channel k of the space.
using ColourNoiseMatrix = void (*)(float* matrix);

struct ColourSpaceFunctions {
    ColourSpaceConversion forward[ColourSpaceCount];
    ColourSpaceConversion inverse[ColourSpaceCount];
    ColourNoiseMatrix noiseMatrix[ColourSpaceCount];
};

extern const ColourSpaceFunctions ColourSpaceTable;

// An index read from a file must pass this before it selects a table entry.
inline bool IsValidColourSpace(int64_t index) { return index >= 0 && index < ColourSpaceCount; }

struct ColourSpaceChannel {
    char channelName[10];
    char channelAbbrev[5];
};

struct ColourSpaceInfo {
    char name[30];
    ColourSpaceChannel channels[3];
    uint8_t displayColour[3][4]; // red, green, blue, 0
};

extern const ColourSpaceInfo ColourSpaceInfos[ColourSpaceCount];

// 1 for a channel that is not a colour-difference channel, else 0.
extern const uint8_t ColourSpaceChannelFlags[ColourSpaceCount][3];

void CopyPlanes(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                float* out2, int64_t n);
void RGB2YCrCb(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
               int64_t n);
void YCrCb2RGB(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
               int64_t n);
void RGB2YCrCbSymmetric(const float* r, const float* g, const float* b, float* y, float* cr,
                        float* cb, int64_t n);
void YCrCbSymmetric2RGB(const float* y, const float* cr, const float* cb, float* r, float* g,
                        float* b, int64_t n);

// The four-at-a-time bodies of the YCrCb conversions; n a multiple of 4.
void RGB2YCrCbVector(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                     int64_t n);
void YCrCb2RGBVector(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                     int64_t n);

void RGBNoiseMatrix(float* matrix);
void YCrCbNoiseMatrix(float* matrix);
void YCrCbSymmetricNoiseMatrix(float* matrix);
