/*
 * Creates image files for tests in a temporary folder and reads or alters their bytes. The TIFF,
 * JPEG and PNG writers each translate a spec into calls to libtiff, libjpeg or libpng, whose
 * required call order shapes the code. TIFF samples come from fixed formulas over position and
 * channel, so an expected pixel can be computed again without keeping a reference image. The last
 * two functions work on bytes in memory, adding an EXIF segment to a JPEG or changing one tag of a
 * TIFF.
 */
#include "core/support/ImageFileFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {
// Callback for nftw. A non-zero result from remove ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
}  // namespace

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/dovrin-image-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made ? made : "/tmp";
}

ScratchFolder::~ScratchFolder() {
    // The fallback folder is shared and must not be deleted. FTW_DEPTH visits contents before
    // their directory, which has to be empty to be removed, and FTW_PHYS removes symbolic links
    // without following them.
    if (folder_ != "/tmp") nftw(folder_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result matters
    // too, since buffered data may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// Wraps at 256; x = 1, y = 2, c = 0 gives 7 + 26 + 3 = 36.
uint8_t Pattern8(int64_t x, int64_t y, int c) { return uint8_t((x * 7 + y * 13 + c * 29 + 3) & 255); }
uint16_t Pattern16(int64_t x, int64_t y, int c) { return uint16_t((x * 1031 + y * 4099 + c * 16411 + 5) & 0xFFFF); }
// For non-negative positions the values are multiples of 1/8 from -0.5 to 1.5, exact in a float
// and partly outside 0 to 1.
float PatternFloat(int64_t x, int64_t y, int c) { return float((x + 3 * y + 5 * c) % 17) / 8.0f - 0.5f; }

namespace {

void PutSample(std::vector<uint8_t>& out, const TiffSpec& spec, int64_t x, int64_t y, int c) {
    if (spec.bits == 16) {
        const uint16_t v = Pattern16(x, y, c);
        // Low byte first is host order on a little-endian machine. libtiff takes samples in host
        // order and swaps them itself when the file's order differs.
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    } else if (spec.bits == 32) {
        uint8_t b[4];
        if (spec.sampleFormat == 3) {
            const float v = PatternFloat(x, y, c);
            std::memcpy(b, &v, 4);
        } else {
            // Repeats the 16-bit value in both halves, 0x1234 becoming 0x12341234, so full scale
            // maps to full scale.
            const uint32_t v = uint32_t(Pattern16(x, y, c)) * 65537u;
            std::memcpy(b, &v, 4);
        }
        out.insert(out.end(), b, b + 4);
    } else {
        out.push_back(Pattern8(x, y, c));
    }
}

// These handlers are global to libtiff and stay off after the call; failures then show only in
// return values.
void SilenceTiff() {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

}  // namespace

bool WriteTiffFile(const std::string& path, const TiffSpec& spec) {
    SilenceTiff();
    // In libtiff modes "b" means big-endian and "l" little-endian, not binary.
    TIFF* tif = TIFFOpen(path.c_str(), spec.bigEndian ? "wb" : "wl");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, spec.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.writeSampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.sampleFormat);
    // Photometric 2 is RGB. Samples beyond the colours are declared as unassociated alpha, so RGB
    // with 4 samples gets one extra.
    const int colours = spec.photometric == 2 ? 3 : 1;
    if (spec.samples > colours) {
        std::vector<uint16_t> extra(spec.samples - colours, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    if (!spec.layerData.empty())
        TIFFSetField(tif, TIFFTAG_IMAGESOURCEDATA, uint32_t(spec.layerData.size()), spec.layerData.data());
    // With separate planes each pass writes one channel and s selects it; otherwise one pass
    // interleaves all channels through c.
    const bool separate = spec.planar == 2;
    const int samplePlanes = separate ? spec.samples : 1;
    const int perPixel = separate ? 1 : spec.samples;
    bool ok = true;
    if (spec.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile;
        // Tiles are full size even at the edges, where the pattern runs on past the image: a width
        // of 20 needs a second tile covering x 16 to 31.
        for (uint32_t ty = 0; ty < spec.height; ty += 16)
            for (uint32_t tx = 0; tx < spec.width; tx += 16)
                for (int s = 0; s < samplePlanes; ++s) {
                    tile.clear();
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x)
                            for (int c = 0; c < perPixel; ++c)
                                PutSample(tile, spec, tx + x, ty + y, separate ? s : c);
                    // libtiff reads a whole tile from the buffer, so it must be at least that
                    // long. The size depends on the fields set above.
                    tile.resize(std::max<size_t>(tile.size(), size_t(TIFFTileSize(tif))), 0);
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16_t(s)) >= 0;
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
        std::vector<uint8_t> row;
        // A plane is finished before the next begins, which keeps the scanlines of each strip in
        // sequence.
        for (int s = 0; s < samplePlanes; ++s)
            for (uint32_t y = 0; y < spec.height; ++y) {
                row.clear();
                for (uint32_t x = 0; x < spec.width; ++x)
                    for (int c = 0; c < perPixel; ++c) PutSample(row, spec, x, y, separate ? s : c);
                row.resize(std::max<size_t>(row.size(), size_t(TIFFScanlineSize(tif))), 0);
                ok = ok && TIFFWriteScanline(tif, row.data(), y, uint16_t(s)) >= 0;
            }
    }
    // Closing flushes pending data and writes the directory.
    TIFFClose(tif);
    return ok;
}

bool WriteJpegFile(const std::string& path, const JpegSpec& spec) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, since creation can
    // already report errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(spec.width);
    c.image_height = JDIMENSION(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
    // Needs the input colour space, and resets the JFIF and density fields, so the spec's values
    // are applied after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.write_JFIF_header = spec.writeJfif ? TRUE : FALSE;
    c.density_unit = UINT8(spec.densityUnit);
    c.X_density = UINT16(spec.xDensity);
    c.Y_density = UINT16(spec.yDensity);
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between the start of compression and the first scanline.
    for (const auto& m : spec.markers)
        jpeg_write_marker(&c, m.first, m.second.data(), unsigned(m.second.size()));
    std::vector<uint8_t> row(size_t(spec.width * spec.components));
    // The library advances next_scanline as it accepts rows.
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < spec.width; ++x)
            for (int k = 0; k < spec.components; ++k) row[size_t(x * spec.components + k)] = uint8_t((x * 4 + y * 2 + k * 60) & 255);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool WritePngFile(const std::string& path, const PngSpec& spec) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where the structs and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        std::vector<png_color> colours;
        // The palette is a flat list of RGB triples; an incomplete last one is dropped, so 7 bytes
        // give 2 colours.
        for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
            colours.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
    // A negative unit means no pHYs chunk.
    if (spec.physUnit >= 0) png_set_pHYs(png, info, spec.physX, spec.physY, spec.physUnit);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // png_write_image reads as many row pointers as the image height, so the spec must supply that
    // many full rows. It handles the interlace passes itself.
    for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

std::vector<uint8_t> JpegWithExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& block,
                                  bool exifHeader) {
    std::vector<uint8_t> payload;
    if (exifHeader) payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), block.begin(), block.end());
    // A JPEG segment length counts its own two bytes but not the marker. A 100-byte block with the
    // Exif header gives 6 + 100 + 2 = 108. The field is 16 bits, so the payload must stay within
    // 65533 bytes.
    const size_t length = payload.size() + 2;
    // The input needs at least its two-byte start marker; the APP1 segment goes right behind it,
    // ahead of any JFIF segment.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

bool PatchTiffTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
    // Little-endian files only, as the fixture writer makes them.
    if (file.size() < 8 || file[0] != 'I') return false;
    // The readers do no bounds checks; the size tests around their calls cover them.
    auto get16 = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    auto get32 = [&](size_t at) { return uint32_t(get16(at) | (uint32_t(get16(at + 2)) << 16)); };
    const size_t ifd = get32(4);
    if (ifd + 2 > file.size()) return false;
    const uint16_t n = get16(ifd);
    // Searches the first directory only and changes the first match. Nothing is modified when the
    // result is false.
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        if (at + 12 > file.size()) return false;
        if (get16(at) != tag) continue;
        const uint16_t type = get16(at + 2);
        // A SHORT uses the first two bytes of the field: 300 is stored as 2C 01. Other types get
        // all four bytes replaced, which is the offset if the tag's data lies elsewhere.
        if (type == 3) {
            file[at + 8] = uint8_t(value);
            file[at + 9] = uint8_t(value >> 8);
        } else {
            for (int k = 0; k < 4; ++k) file[at + 8 + k] = uint8_t(value >> (8 * k));
        }
        return true;
    }
    return false;
}
