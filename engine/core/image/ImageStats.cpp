/*
 * Scans whole planes as runs of width * height samples, choosing the typed loop by bitDepth. After
 * pixels are written, UpdateFingerprint has to run: it stores a checksum of the planes in
 * contentFingerprint. GetRange then goes through UpdateMinMax, which scans again when
 * statsFingerprint differs from that value, and folds the three planes into one range. Means and
 * dominant-level flags are not cached and cost a full scan on each call.
 */
#include "core/image/Image.h"

#include "core/image/DitherTable.h"
#include "core/simd/SimdArray.h"
#include "core/streams/Checksum.h"

#include <cmath>
#include <type_traits>

// Value statistics of an image: pixel reads, means, ranges, the dominant-level
// test of the profile analysis and the content fingerprint that tells cached
// statistics that the pixels changed. Float planes may hold NaN or infinities
// (hostile files, overflowing filters): those samples are left out of every
// statistic and never reach an integer conversion.

namespace {

template <class T>
inline bool Usable(T v)
{
    // Decided per type at compile time, so integer planes pay for no test in the loops.
    if constexpr (std::is_floating_point<T>::value)
        return std::isfinite(v);
    else
        return true;
}

template <class T>
inline float ToUnitScale(T v)
{
    // 65535 becomes 255 and 25700 becomes 100; bytes and floats are on that scale already.
    if constexpr (std::is_same<T, uint16_t>::value)
        return static_cast<float>(v) * WordToUnitScale;
    else
        return static_cast<float>(v);
}

template <class T>
float SampleAt(const uint8_t* plane, int64_t index)
{
    return ToUnitScale(reinterpret_cast<const T*>(plane)[index]);
}

float UnitSample(const uint8_t* plane, ImageBitDepth depth, int64_t index)
{
    switch (depth) {
    case BitDepth16:
        return SampleAt<uint16_t>(plane, index);
    case BitDepthFloat:
        return SampleAt<float>(plane, index);
    default:
        return SampleAt<uint8_t>(plane, index);
    }
}

// More than half of `total` samples in one bin of the histogram.
template <int Bins>
bool Dominant(const int64_t (&histogram)[Bins], int64_t total)
{
    // Strictly more than half: of 10 samples, 6 in one bin count as dominant and 5 do not. A total
    // of 0 gives false.
    for (int64_t count : histogram)
        if (count * 2 > total)
            return true;
    return false;
}

bool DominantLevel(const uint8_t* plane, ImageBitDepth depth, int64_t n)
{
    if (depth == BitDepth8) {
        int64_t histogram[256] = {};
        for (int64_t i = 0; i < n; ++i)
            ++histogram[plane[i]];
        return Dominant(histogram, n);
    }
    if (depth == BitDepth16) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(plane);
        // Each of the 1024 bins takes 64 neighbouring values: 0 to 63 share bin 0, and 65535 >> 6
        // is 1023, the last bin. A level here is such a group, not a single value.
        int64_t histogram[1024] = {};
        for (int64_t i = 0; i < n; ++i)
            ++histogram[p[i] >> 6];
        return Dominant(histogram, n);
    }
    const float* p = reinterpret_cast<const float*>(plane);
    float mn, mx;
    MinMaxArray(p, n, &mn, &mx);
    if (mn > mx)
        return false; // no finite sample at all
    // A constant plane is dominant by definition, and leaving here keeps the division below from
    // having a zero divisor.
    if (mn == mx)
        return true;
    // Stretches the plane's own range over the bins, mn to bin 0 and mx to bin 1023, with 0.5
    // added later to round. For a range of 0 to 255 the factor is about 4.012, so 100 gives 401.7
    // and lands in bin 401.
    const float toBin = 1023.0f / (mx - mn);
    int64_t histogram[1024] = {};
    int64_t finite = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float v = p[i];
        if (!std::isfinite(v))
            continue;
        // The majority is measured against the finite samples, so skipped ones must not enter the
        // total.
        ++finite;
        // A range near the float limit can still overflow the product; clamp
        // (NaN to bin 0) before converting.
        float t = toBin * (v - mn) + 0.5f;
        int bin = 0;
        // NaN fails both comparisons and so keeps bin 0; the upper test comes first so that the
        // cast sees values below 1023.
        if (t >= 1023.0f)
            bin = 1023;
        else if (t > 0.0f)
            bin = static_cast<int>(t);
        ++histogram[bin];
    }
    return Dominant(histogram, finite);
}

} // namespace

// Sums in double because a float sum loses small samples once it is large: from 2^24 on, adding 1
// can change nothing. The divisor is the number of samples used, not count.
template <class T>
float Image::LowMean(const T* p, int64_t count)
{
    double sum = 0.0;
    int64_t used = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (!Usable(p[i]))
            continue;
        sum += static_cast<double>(p[i]);
        ++used;
    }
    if (used == 0)
        return 0.0f;
    const float mean = static_cast<float>(sum / static_cast<double>(used));
    // Words are scaled once, after averaging: a mean of 25700 is returned as 100.
    return std::is_same<T, uint16_t>::value ? mean * WordToUnitScale : mean;
}

template <class T>
void Image::MinMax(const T* p, int64_t count, float& minOut, float& maxOut)
{
    if constexpr (std::is_floating_point<T>::value) {
        // From the first finite sample: a fixed start of 255 and 0 would
        // report 255 as the minimum of a plane of 300s.
        int64_t i = 0;
        while (i < count && !std::isfinite(p[i]))
            ++i;
        if (i == count) {
            minOut = 0.0f;
            maxOut = 0.0f;
            return;
        }
        float mn = p[i], mx = p[i];
        // Starts at the first finite sample, which seeded mn and mx, so both hold real sample
        // values from the beginning.
        for (; i < count; ++i) {
            const float v = p[i];
            if (!std::isfinite(v))
                continue;
            mn = v < mn ? v : mn;
            mx = v > mx ? v : mx;
        }
        minOut = mn;
        maxOut = mx;
    } else {
        // The complement of 0 cast back to T is the type's largest value, 255 or 65535, so the
        // first sample can lower it.
        T mn = static_cast<T>(~T(0)), mx = 0;
        for (int64_t i = 0; i < count; ++i) {
            mn = p[i] < mn ? p[i] : mn;
            mx = p[i] > mx ? p[i] : mx;
        }
        minOut = static_cast<float>(mn);
        maxOut = static_cast<float>(mx);
    }
}

// The template bodies live in this file, so other files can link just the types instantiated here;
// a new sample type needs its own lines.
template float Image::LowMean<uint8_t>(const uint8_t*, int64_t);
template float Image::LowMean<uint16_t>(const uint16_t*, int64_t);
template float Image::LowMean<float>(const float*, int64_t);
template void Image::MinMax<uint8_t>(const uint8_t*, int64_t, float&, float&);
template void Image::MinMax<uint16_t>(const uint16_t*, int64_t, float&, float&);
template void Image::MinMax<float>(const float*, int64_t, float&, float&);

void Image::GetPixel(int64_t column, int64_t row, float& c0, float& c1, float& c2, float& alpha) const
{
    // Outside the image all four outputs are 0, alpha included, whereas a pixel inside an image
    // without an alpha plane gets alpha 255.
    if (!allocated || column < 0 || row < 0 || column >= width || row >= height) {
        c0 = c1 = c2 = alpha = 0.0f;
        return;
    }
    const int64_t i = column + row * width;
    c0 = UnitSample(plane[0], bitDepth, i);
    c1 = UnitSample(plane[1], bitDepth, i);
    c2 = UnitSample(plane[2], bitDepth, i);
    alpha = alphaPlane ? UnitSample(alphaPlane, bitDepth, i) : 255.0f;
}

void Image::Mean(float& m0, float& m1, float& m2) const
{
    if (!allocated || swappedOut)
        return;
    const int64_t n = width * height;
    float* out[3] = {&m0, &m1, &m2};
    for (int k = 0; k < 3; ++k) {
        switch (bitDepth) {
        case BitDepth16:
            *out[k] = LowMean(reinterpret_cast<const uint16_t*>(plane[k]), n);
            break;
        case BitDepthFloat:
            *out[k] = LowMean(reinterpret_cast<const float*>(plane[k]), n);
            break;
        default:
            *out[k] = LowMean(plane[k], n);
            break;
        }
    }
}

void Image::UpdateMinMax()
{
    // Compares stored fingerprints without looking at the pixels. Code that writes samples and
    // skips UpdateFingerprint can therefore get the old range back.
    if (allocated && statsFingerprint == contentFingerprint)
        return;
    // Cleared first, so that an image without pixels reports 0 to 0 and not the range of earlier
    // content.
    for (int k = 0; k < 3; ++k)
        minValue[k] = maxValue[k] = 0.0f;
    if (!allocated) {
        statsFingerprint = 0;
        return;
    }
    const int64_t n = width * height;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && singlePlane) {
            minValue[k] = minValue[0];
            maxValue[k] = maxValue[0];
            continue;
        }
        switch (bitDepth) {
        case BitDepth16:
            MinMax(reinterpret_cast<const uint16_t*>(plane[k]), n, minValue[k], maxValue[k]);
            break;
        case BitDepthFloat:
            MinMax(reinterpret_cast<const float*>(plane[k]), n, minValue[k], maxValue[k]);
            break;
        default:
            MinMax(plane[k], n, minValue[k], maxValue[k]);
            break;
        }
    }
    // Set after all planes are scanned, which marks minValue and maxValue as belonging to this
    // content.
    statsFingerprint = contentFingerprint;
}

void Image::GetRange(float& minOut, float& maxOut)
{
    UpdateMinMax();
    float mn = minValue[0], mx = maxValue[0];
    for (int k = 1; k < 3; ++k) {
        mn = minValue[k] < mn ? minValue[k] : mn;
        mx = maxValue[k] > mx ? maxValue[k] : mx;
    }
    minOut = mn;
    maxOut = mx;
}

void Image::DominantLevelFlags(bool& f0, bool& f1, bool& f2) const
{
    if (!allocated)
        return;
    const int64_t n = width * height;
    f0 = DominantLevel(plane[0], bitDepth, n);
    if (singlePlane) {
        f1 = f2 = f0;
        return;
    }
    f1 = DominantLevel(plane[1], bitDepth, n);
    f2 = DominantLevel(plane[2], bitDepth, n);
}

void Image::UpdateFingerprint()
{
    if (!allocated)
        return;
    contentFingerprint = ComputeFingerprint();
}

// Adds up checksums of the three colour planes; the alpha plane takes no part, just as it has none
// in the statistics. The same pixels must give the same number on each call, which is why the
// offsets below come from a fixed seed.
uint32_t Image::ComputeFingerprint() const
{
    if (!allocated)
        return contentFingerprint;
    const int64_t n = width * height * bytesPerSample;
    uint32_t fingerprint = 1;
    // Up to 32768 bytes per plane are read in full; larger planes are sampled to keep the cost
    // flat.
    if (n <= 32768) {
        for (int k = 0; k < 3; ++k)
            fingerprint += ComputeChecksum(plane[k], n);
    } else {
        // About 128 sampled groups of 3 x 64 bytes, whatever the image size.
        const int64_t step = n / 16384 > 1 ? n / 16384 : 1;
        uint32_t d = 0x5819401Eu;
        int64_t off = 0;
        // The sequence never sticks at a low byte of 0 from this seed, but a
        // bound keeps the loop finite whatever happens.
        for (int64_t guard = 0; off < n - 256 && guard < (int64_t(1) << 22); ++guard) {
            // The three windows lie side by side, at off, off + 64 and off + 128. The last ends at
            // off + 192, which the loop's bound of n - 256 keeps inside the plane.
            fingerprint += ComputeChecksum(plane[0] + off, 64);
            fingerprint += ComputeChecksum(plane[1] + off + 64, 64);
            fingerprint += ComputeChecksum(plane[2] + off + 128, 64);
            // Jumps by 0 to 255 steps. A plane of 307200 bytes has step 18, so jumps reach 4590
            // bytes and average about 2295, which gives some 134 groups.
            off += step * static_cast<int64_t>(d & 0xFF);
            d = DitherStep(d);
        }
    }
    return fingerprint;
}
