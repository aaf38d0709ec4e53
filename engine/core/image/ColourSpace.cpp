#include "core/image/ColourSpace.h"

#include <emmintrin.h>

// The arithmetic is 32-bit float in the order written, with no fused
// multiply-add, because the GPU stages repeat it and must agree bit for bit.

namespace {

// Luminance weights 0.2989, 0.5866, 0.1145 (bits 0x3E99096C, 0x3F162B6B,
// 0x3DEA7EFA), shared by both bodies.
constexpr float WeightR = 0x1.3212d8p-2f;
constexpr float WeightG = 0x1.2c56d6p-1f;
constexpr float WeightB = 0x1.d4fdf4p-4f;
// The scale factors of the colour differences. The vector body has always
// used constants one unit in the last place below those of the element-wise
// tail (0x3F3691FB / 0x3F108D14 against 0x3F3691FC / 0x3F108D15); stored
// profiles and the GPU kernels were measured with exactly these.
constexpr float CrScaleVector = 0x1.6d23f6p-1f;
constexpr float CbScaleVector = 0x1.211a28p-1f;
constexpr float CrScaleTail = 0x1.6d23f8p-1f;
constexpr float CbScaleTail = 0x1.211a2ap-1f;

constexpr float Centre = 127.5f;

// Inverse coefficients. Red and blue are 1 / 0.71316504 and 1 / 0.56465274,
// which 1.4022 and 1.771 already are to float precision. Green must undo the
// luminance weights as well: (0.2989 / 0.5866) / 0.71316504 = 0.71448614 and
// (0.1145 / 0.5866) / 0.56465274 = 0.34568616. The four-digit values 0.7145
// and 0.3456 shifted green by up to 0.011 on a round trip (three 16-bit
// steps), so an image that passed through the filter untouched came back
// changed.
constexpr float InverseRed = 1.4022f;
constexpr float InverseGreenFromCr = 0.71448614f;
constexpr float InverseGreenFromCb = 0.34568616f;
constexpr float InverseBlue = 1.771f;

inline void ForwardOne(float r, float g, float b, float crScale, float cbScale, float* y, float* cr,
                       float* cb)
{
    float luma = WeightR * r;
    luma = luma + WeightG * g;
    luma = luma + WeightB * b;
    *y = luma;
    *cr = (r - luma) * crScale + Centre;
    *cb = (b - luma) * cbScale + Centre;
}

inline void InverseOne(float luma, float crIn, float cbIn, float* r, float* g, float* b)
{
    float c = crIn - Centre;
    float d = cbIn - Centre;
    float red = luma + InverseRed * c;
    float green = luma - InverseGreenFromCr * c;
    green = green - InverseGreenFromCb * d;
    float blue = luma + InverseBlue * d;
    *r = red;
    *g = green;
    *b = blue;
}

} // namespace

void CopyPlanes(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                float* out2, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        float a = in0[i], b = in1[i], c = in2[i];
        out0[i] = a;
        out1[i] = b;
        out2[i] = c;
    }
}

void RGB2YCrCbVector(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                     int64_t n)
{
    const __m128 wr = _mm_set1_ps(WeightR), wg = _mm_set1_ps(WeightG), wb = _mm_set1_ps(WeightB);
    const __m128 sr = _mm_set1_ps(CrScaleVector), sb = _mm_set1_ps(CbScaleVector);
    const __m128 centre = _mm_set1_ps(Centre);
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        __m128 vr = _mm_loadu_ps(r + i), vg = _mm_loadu_ps(g + i), vb = _mm_loadu_ps(b + i);
        __m128 luma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wr, vr), _mm_mul_ps(wg, vg)), _mm_mul_ps(wb, vb));
        _mm_storeu_ps(y + i, luma);
        _mm_storeu_ps(cr + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(vr, luma), sr), centre));
        _mm_storeu_ps(cb + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(vb, luma), sb), centre));
    }
}

void YCrCb2RGBVector(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                     int64_t n)
{
    const __m128 centre = _mm_set1_ps(Centre);
    const __m128 kr = _mm_set1_ps(InverseRed), kgc = _mm_set1_ps(InverseGreenFromCr),
                 kgd = _mm_set1_ps(InverseGreenFromCb), kb = _mm_set1_ps(InverseBlue);
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        __m128 luma = _mm_loadu_ps(y + i);
        __m128 c = _mm_sub_ps(_mm_loadu_ps(cr + i), centre);
        __m128 d = _mm_sub_ps(_mm_loadu_ps(cb + i), centre);
        __m128 red = _mm_add_ps(luma, _mm_mul_ps(kr, c));
        __m128 green = _mm_sub_ps(_mm_sub_ps(luma, _mm_mul_ps(kgc, c)), _mm_mul_ps(kgd, d));
        __m128 blue = _mm_add_ps(luma, _mm_mul_ps(kb, d));
        _mm_storeu_ps(r + i, red);
        _mm_storeu_ps(g + i, green);
        _mm_storeu_ps(b + i, blue);
    }
}

void RGB2YCrCb(const float* r, const float* g, const float* b, float* y, float* cr, float* cb, int64_t n)
{
    const int64_t body = n - n % 4;
    RGB2YCrCbVector(r, g, b, y, cr, cb, body);
    for (int64_t i = body; i < n; ++i)
        ForwardOne(r[i], g[i], b[i], CrScaleTail, CbScaleTail, y + i, cr + i, cb + i);
}

void YCrCb2RGB(const float* y, const float* cr, const float* cb, float* r, float* g, float* b, int64_t n)
{
    const int64_t body = n - n % 4;
    YCrCb2RGBVector(y, cr, cb, r, g, b, body);
    for (int64_t i = body; i < n; ++i)
        InverseOne(y[i], cr[i], cb[i], r + i, g + i, b + i);
}

void RGB2YCrCbSymmetric(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                        int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        float red = r[i], green = g[i], blue = b[i];
        float luma = ((green + red) + blue) / 3.0f;
        y[i] = luma;
        cr[i] = (red - luma) * 0.75f + Centre;
        cb[i] = (blue - luma) * 0.75f + Centre;
    }
}

void YCrCbSymmetric2RGB(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                        int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        float luma = y[i];
        float c = cr[i] - Centre;
        float d = cb[i] - Centre;
        float red = (4.0f * c) / 3.0f + luma;
        float blue = (4.0f * d) / 3.0f + luma;
        float green = luma - ((c + d) * 4.0f) / 3.0f;
        r[i] = red;
        g[i] = green;
        b[i] = blue;
    }
}

void RGBNoiseMatrix(float* m)
{
    const float v[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        m[i] = v[i];
}

void YCrCbNoiseMatrix(float* m)
{
    const float v[9] = {0.0893f, 0.344f, 0.0131f, 0.25f, 0.175f, 0.0066f, 0.0284f, 0.1096f, 0.25f};
    for (int i = 0; i < 9; ++i)
        m[i] = v[i];
}

void YCrCbSymmetricNoiseMatrix(float* m)
{
    const float v[9] = {0.111f, 0.111f, 0.111f, 0.25f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.25f};
    for (int i = 0; i < 9; ++i)
        m[i] = v[i];
}

const ColourSpaceFunctions ColourSpaceTable = {
    {CopyPlanes, RGB2YCrCb, RGB2YCrCbSymmetric},
    {CopyPlanes, YCrCb2RGB, YCrCbSymmetric2RGB},
    {RGBNoiseMatrix, YCrCbNoiseMatrix, YCrCbSymmetricNoiseMatrix},
};

const ColourSpaceInfo ColourSpaceInfos[ColourSpaceCount] = {
    {"RGB", {{"Red", "R"}, {"Green", "G"}, {"Blue", "B"}}, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}},
    {"YCrCb",
     {{"Y", "Y"}, {"Cr", "Cr"}, {"Cb", "Cb"}},
     {{255, 255, 255, 0}, {255, 128, 128, 0}, {128, 128, 255, 0}}},
    {"YCrCb Symmetric",
     {{"Y", "Y"}, {"Cr", "Cr"}, {"Cb", "Cb"}},
     {{255, 255, 255, 0}, {255, 128, 128, 0}, {128, 128, 255, 0}}},
};

const uint8_t ColourSpaceChannelFlags[ColourSpaceCount][3] = {{1, 1, 1}, {1, 0, 0}, {1, 0, 0}};
