/*
 * Makes synthetic RGB pictures, adds repeatable noise to them, writes them as PNG, JPEG or TIFF,
 * and reads image files back through the engine's loader so that tests can compare samples and
 * device facts. The TIFF and EXIF bytes are put together by hand: entries are encoded low byte
 * first, and one directory routine lays them out for both the EXIF block and the TIFF file. The
 * image writers open their file through a helper that creates the parent folders. They report
 * failure with fatal assertions, which leave only the writer itself, so the calling test goes on
 * unless it checks.
 */
#include "NoisyImages.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include "core/imagefiles/ImageIO.h"

namespace clitest {

// The colours stay well inside 0..255 (the bars, at 30, are the darkest), so moderate noise is
// rarely clamped. The right half divides by width / 2, so the width must be at least 2.
RgbImage CleanPicture(int width, int height)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (x < width / 2) {
                p[0] = 120, p[1] = 128, p[2] = 110;
                continue;
            }
            // u and v run from 0 up to about 1, so red spans 60 to 210, green 80 to 200 and blue
            // 200 down to 80, and the casts cannot overflow.
            const double u = double(x - width / 2) / (width / 2);
            const double v = double(y) / height;
            p[0] = static_cast<uint8_t>(60 + 150 * u);
            p[1] = static_cast<uint8_t>(80 + 120 * v);
            p[2] = static_cast<uint8_t>(200 - 120 * u * v);
            // Bars are 12 columns wide and repeat every 48, for example x = 48..59 and 96..107.
            // They appear only in the lower part of the right half, as the left half has already
            // moved on.
            if ((x / 12) % 4 == 0 && y > height / 2)
                p[0] = p[1] = p[2] = 30;
        }
    }
    return image;
}

// Draws one value per sample in storage order, so the three channels of a pixel get independent
// noise. The generator is local, so a result depends on the arguments alone and not on earlier
// calls.
RgbImage AddNoise(const RgbImage& clean, double sigma, unsigned seed)
{
    RgbImage noisy = clean;
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (uint8_t& sample : noisy.rgb) {
        // Rounding comes before clamping; a plain cast would cut towards zero and shift the mean
        // down by about half a step.
        const double v = std::lround(sample + noise(generator));
        sample = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return noisy;
}

double RmsDifference(const RgbImage& a, const RgbImage& b)
{
    EXPECT_EQ(a.rgb.size(), b.rgb.size());
    // The expectation above does not stop the function, so a mismatch returns a huge difference
    // that fails an upper limit in the caller. Two empty pictures end here too, which avoids
    // dividing by zero.
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    return std::sqrt(sum / a.rgb.size());
}

namespace {

// Creates the missing folders above a file's path.
std::FILE* OpenForWriting(const std::string& path)
{
    // The search starts at 1 to skip a leading slash: "/tmp/a/b.png" tries "/tmp" and then
    // "/tmp/a". The mkdir results are ignored because existing folders fail as well; a folder that
    // is really missing shows up as a null file from fopen.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0777);
    return std::fopen(path.c_str(), "wb");
}

// One directory entry before layout. The count is in values, not bytes: three SHORTs have count 3
// and 6 bytes of data, already in little-endian order.
struct Entry {
    uint16_t tag;
    uint16_t type; // 2 ASCII, 3 SHORT, 4 LONG
    uint32_t count;
    std::vector<uint8_t> data;
};

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xFF);
}

// The count includes the closing zero byte, as TIFF requires: "ab" gives count 3 and three bytes.
Entry Ascii(uint16_t tag, const std::string& text)
{
    Entry e{tag, 2, static_cast<uint32_t>(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end())};
    e.data.push_back(0);
    return e;
}

// Only the low 16 bits of each value are kept.
Entry Short(uint16_t tag, std::vector<uint32_t> values)
{
    Entry e{tag, 3, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        Put16(e.data, v);
    return e;
}

Entry Long(uint16_t tag, uint32_t value)
{
    Entry e{tag, 4, 1, {}};
    Put32(e.data, value);
    return e;
}

// One directory placed at `offset`, followed by the values that do not fit
// into their entries.
std::vector<uint8_t> Directory(std::vector<Entry> entries, uint32_t offset)
{
    std::vector<uint8_t> out;
    // The values start after the 2-byte entry count, 12 bytes per entry and the 4-byte link to the
    // next directory. Three entries at offset 8 give 8 + 2 + 36 + 4 = 50. Entries are written in
    // the order given, so callers must list them by ascending tag, as TIFF demands.
    const uint32_t dataStart = offset + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::vector<uint8_t> data;
    Put16(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        Put16(out, e.tag), Put16(out, e.type), Put32(out, e.count);
        // Up to four bytes sit in the entry itself, padded with zeros at the end; longer values
        // leave an offset there, counted from the start of the TIFF data.
        if (e.data.size() <= 4) {
            std::vector<uint8_t> inline4 = e.data;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            Put32(out, dataStart + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), e.data.begin(), e.data.end());
            // TIFF wants values at even offsets. With an even directory offset, this padding keeps
            // each later value even as well.
            if (data.size() % 2)
                data.push_back(0);
        }
    }
    // A zero link marks this as the last directory in the chain.
    Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

std::vector<uint8_t> ExifTiffBytes(const ExifFacts& facts)
{
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, 8);
    std::vector<Entry> ifd0 = {Ascii(271, facts.make), Ascii(272, facts.model), Long(34665, 0)};
    // The first pass only measures. The pointer to the EXIF directory is a LONG inside its entry,
    // so its value does not change the size, and the second pass can fill in the real offset. With
    // make "Canon" and model "X" the size is 42 + 6 = 48, so the pointer becomes 56.
    const size_t ifd0Size = Directory(ifd0, 8).size();
    ifd0.back() = Long(34665, static_cast<uint32_t>(8 + ifd0Size));
    const std::vector<uint8_t> first = Directory(ifd0, 8);
    out.insert(out.end(), first.begin(), first.end());
    std::vector<Entry> exif = {Short(34855, {static_cast<uint32_t>(facts.iso)})};
    const std::vector<uint8_t> second = Directory(exif, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

namespace {

// A PNG of 8 or 16 bits per sample, RGB or (grey) the red channel alone;
// 16-bit samples are the 8-bit ones times 257.
void WritePngOfDepth(const std::string& path, const RgbImage& image, int bits, bool grey)
{
    std::FILE* file = OpenForWriting(path);
    ASSERT_NE(file, nullptr) << path;
    const int channels = grey ? 1 : 3;
    const int bytes = bits / 8;
    // Sized before the recovery point: a jump back leaves it intact.
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * channels * bytes);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so both the structure and the file are released
    // before the test failure is recorded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng failed on " << path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, bits, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                uint8_t* out = &row[(static_cast<size_t>(x) * channels + c) * bytes];
                if (bytes == 1) {
                    out[0] = image.At(x, y, c);
                } else {
                    // Multiplying by 257 repeats the byte and maps the full range exactly: 128
                    // becomes 0x8080 and 255 becomes 65535.
                    const unsigned v = image.At(x, y, c) * 257u; // PNG stores big-endian samples
                    out[0] = static_cast<uint8_t>(v >> 8);
                    out[1] = static_cast<uint8_t>(v & 0xFF);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

} // namespace

void WritePng(const std::string& path, const RgbImage& image)
{
    WritePngOfDepth(path, image, 8, false);
}

void WritePng16(const std::string& path, const RgbImage& image, bool grey)
{
    WritePngOfDepth(path, image, 16, grey);
}

void WriteJpeg(const std::string& path, const RgbImage& image, int quality, const std::vector<uint8_t>& exif)
{
    std::FILE* file = OpenForWriting(path);
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard handler ends the whole process on a libjpeg error, so no recovery is done here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows
    // because this call would reset it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers must go between the start of compression and the first scanline. The segment
    // may hold 65533 bytes, which leaves 65527 for the EXIF block after its six-byte prefix.
    if (!exif.empty()) {
        std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
        segment.insert(segment.end(), exif.begin(), exif.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<size_t>(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void WriteTiff(const std::string& path, const RgbImage& image, const ExifFacts& facts, size_t descriptionBytes)
{
    const uint32_t pixelBytes = static_cast<uint32_t>(image.rgb.size());
    // Pixels right after the header, the directory after them.
    const uint32_t ifdOffset = 8 + pixelBytes + (pixelBytes % 2);
    // The tags must stay in ascending order, so the optional texts 270 to 272 are added between
    // 262 and 273. All pixels form one strip at offset 8, with as many rows as the image.
    std::vector<Entry> entries = {Long(256, image.width), Long(257, image.height), Short(258, {8, 8, 8}),
                                  Short(259, {1}), Short(262, {2})};
    if (descriptionBytes > 0)
        entries.push_back(Ascii(270, std::string(descriptionBytes, 'd')));
    if (!facts.make.empty())
        entries.push_back(Ascii(271, facts.make));
    if (!facts.model.empty())
        entries.push_back(Ascii(272, facts.model));
    entries.push_back(Long(273, 8));
    entries.push_back(Short(277, {3}));
    entries.push_back(Long(278, image.height));
    entries.push_back(Long(279, pixelBytes));
    entries.push_back(Short(284, {1}));
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, ifdOffset);
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    // This byte must match the rounding in ifdOffset: a 3 x 3 picture has 27 sample bytes, so the
    // directory starts at 8 + 27 + 1 = 36.
    if (pixelBytes % 2)
        out.push_back(0);
    const std::vector<uint8_t> directory = Directory(entries, ifdOffset);
    out.insert(out.end(), directory.begin(), directory.end());
    std::FILE* file = OpenForWriting(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(out.data(), 1, out.size(), file), out.size());
    std::fclose(file);
}

// On a load failure only the code is set and the other fields keep their defaults. Alpha is read
// but dropped.
LoadedImage LoadImage(const std::string& path)
{
    LoadedImage result;
    Dovrin::ImageIO io;
    result.code = io.Load(path.c_str(), false, true).code;
    if (result.code != 0)
        return result;
    result.width = static_cast<int>(io.width);
    result.height = static_cast<int>(io.height);
    result.bitDepth = io.bitDepth;
    result.exifPresent = io.exif.present != 0;
    // The length is bounded by the field, so a model text that fills it without a closing zero is
    // still read correctly.
    result.model.assign(io.exif.model, strnlen(io.exif.model, sizeof io.exif.model));
    result.iso = io.exif.isoPresent ? io.exif.iso : 0;
    result.rgb8.width = result.width;
    result.rgb8.height = result.height;
    result.rgb8.rgb.resize(static_cast<size_t>(result.width) * result.height * 3);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            float c[3], alpha;
            io.GetPixel(x, y, c[0], c[1], c[2], alpha);
            for (int k = 0; k < 3; ++k) {
                const long v = std::lround(c[k]);
                result.rgb8.rgb[(static_cast<size_t>(y) * result.width + x) * 3 + k] =
                    static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return result;
}

// The fraction is set to zero, so a time set here can be compared in whole seconds with
// FileModifyTime.
void SetFileTime(const std::string& path, long long seconds)
{
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Returns -1 when the file's status cannot be read, for example when it does not exist.
long long FileModifyTime(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtime);
}

} // namespace clitest
