#include "core/imagefiles/ImageIO.h"

#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/imagefiles/JpegErrorExit.h"
#include "core/memory/Memory.h"

#include <cmath>
#include <cstring>

namespace Dovrin {

namespace {

const int FullChromaQuality = 85;
const uint32_t DitherSeed = 0x9E3779B9u;

// A small generator per encoder call: the dither of 16-bit rows needs no
// shared state, so saves on several threads neither race nor disturb each
// other, and the same image always gives the same file.
struct DitherSource {
    uint32_t state = DitherSeed;
    int Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(int8_t(uint8_t(state >> 24)));  // -128..127
    }
};

// Everything the libjpeg part touches lives here, outside the function that
// sets the recovery point, so that a jump back skips no destructor.
struct JpegWriteState {
    jpeg_compress_struct codec;
    JpegErrorManager error;
    bool created = false;
    uint8_t* row = nullptr;
    DitherSource dither;
};

uint8_t ClampByte(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

uint8_t FloatToByte(float v) {
    // Integer part of v + 0.5 towards zero, clamped; NaN gives 0.
    const float r = v + 0.5f;
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return uint8_t(r);
}

uint8_t SampleByte(const Image& image, int p, int64_t index, DitherSource& dither) {
    switch (image.bitDepth) {
    case BitDepth8: return image.plane[p][index];
    case BitDepth16: {
        const int64_t v = reinterpret_cast<const uint16_t*>(image.plane[p])[index];
        return ClampByte((v + dither.Next()) >> 8);
    }
    default: return FloatToByte(reinterpret_cast<const float*>(image.plane[p])[index]);
    }
}

void FillRow(const ImageIO& image, int64_t y, int components, JpegWriteState& s) {
    const int64_t w = image.width;
    const int64_t base = y * w;
    uint8_t* out = s.row;
    for (int64_t x = 0; x < w; ++x)
        for (int c = 0; c < components; ++c) *out++ = SampleByte(image, components == 1 ? 0 : c, base + x, s.dither);
}

uint16_t DensityOf(float resolution) {
    // Integer part of resolution + 0.5; a resolution that is no number or
    // out of the field's range gives the nearest valid density.
    if (!std::isfinite(resolution)) return 72;
    const float d = resolution + 0.5f;
    if (d < 1.0f) return 1;
    if (d >= 65535.0f) return 65535;
    return uint16_t(d);
}

// The libjpeg part of the writer; returns the save code. Any libjpeg error
// (a failed write among them) comes back through the recovery point.
int32_t EncodeJpeg(ImageIO& image, JpegWriteState& s, FILE* file, bool keepMetadata, bool ownJfif) {
    if (setjmp(s.error.recovery)) return SaveEncoderFailed;
    s.codec.err = InstallJpegErrorManager(s.error);
    jpeg_create_compress(&s.codec);
    s.created = true;
    jpeg_stdio_dest(&s.codec, file);

    const int components = image.singlePlane ? 1 : 3;
    s.codec.image_width = JDIMENSION(image.width);
    s.codec.image_height = JDIMENSION(image.height);
    s.codec.input_components = components;
    s.codec.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s.codec);
    jpeg_set_quality(&s.codec, image.quality, TRUE);
    if (components == 3 && image.quality >= FullChromaQuality) {
        s.codec.comp_info[0].h_samp_factor = 1;
        s.codec.comp_info[0].v_samp_factor = 1;
    }
    s.codec.density_unit = 1;
    s.codec.X_density = DensityOf(image.xResolution);
    s.codec.Y_density = DensityOf(image.yResolution);
    s.codec.write_JFIF_header = ownJfif ? TRUE : FALSE;

    jpeg_start_compress(&s.codec, TRUE);
    if (keepMetadata) image.markers.WriteAll(&s.codec);

    s.row = static_cast<uint8_t*>(::Malloc(image.width * components, ::TagMayFail));
    if (s.row == nullptr) return SaveEncoderFailed;
    JSAMPROW rows[1] = {s.row};
    while (s.codec.next_scanline < s.codec.image_height) {
        if (image.cancelSave.load()) return SaveCancelled;
        FillRow(image, int64_t(s.codec.next_scanline), components, s);
        if (jpeg_write_scanlines(&s.codec, rows, 1) != 1) return SaveEncoderFailed;
    }
    jpeg_finish_compress(&s.codec);
    return SaveOk;
}

}  // namespace

ImageIOResult ImageIO::WriteJpeg(const char* path, bool keepMetadata, bool replaceExisting) {
    ImageIOResult result;
    // libjpeg's dimensions are 16-bit in the file format.
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        !IsValidBitDepth(bitDepth) || !HoldsPixels()) {
        result.code = SaveEncoderFailed;
        return result;
    }
    // The encoder's own JFIF segment gives way to the source's segments; the
    // decision is taken before an EXIF segment may be added below.
    const bool ownJfif = !(keepMetadata && markers.count > 0);
    if (keepMetadata) {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!FindExifSegment(data, length)) BuildExifSegment();
    }

    SafeOutputFile output(path, replaceExisting);
    FILE* file = output.Create() ? output.Stream() : nullptr;
    if (file == nullptr) {
        result.code = cancelSave.load() ? SaveCancelled : SaveEncoderFailed;
        return result;
    }
    JpegWriteState* s = new JpegWriteState();
    result.code = EncodeJpeg(*this, *s, file, keepMetadata, ownJfif);
    if (s->created) jpeg_destroy_compress(&s->codec);
    ::Free(s->row);
    delete s;
    if (cancelSave.load()) result.code = SaveCancelled;
    if (result.code != SaveOk || !output.Commit()) {
        output.Discard();
        if (result.code == SaveOk) result.code = output.TargetExisted() ? SaveExists : SaveEncoderFailed;
    }
    return result;
}

}  // namespace Dovrin
