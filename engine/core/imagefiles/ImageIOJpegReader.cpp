#include "core/imagefiles/ImageIO.h"

#include "core/files/FileIO.h"
#include "core/imagefiles/JpegErrorExit.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffImageFile.h"

#include <jerror.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Dovrin {

namespace {

const uint8_t MarkerApp1 = 0xE1;
const uint32_t MaxSavedSegment = 0xFFFF;
const int32_t ReducedMaxWidth = 512;
const int ReducedMaxHalvings = 3;
// A progressive file of a few kilobytes can hold thousands of scans, each a
// full pass over the coefficients; real encoders write a dozen or so.
const int MaxProgressiveScans = 1000;
const int SampleDepth8 = 0;

// Everything the libjpeg part touches lives here, outside the function that
// sets the recovery point, so that a jump back skips no destructor.
struct JpegReadState {
    jpeg_decompress_struct codec;
    JpegErrorManager error;
    jpeg_progress_mgr progress;
    FILE* file = nullptr;
    uint64_t fileBytes = 0;
    bool created = false;
    // Set once the header is read and the pixels are asked for: from here
    // on the end of the data may be reached without harm.
    bool readingScans = false;
    // How often the data ran out and libjpeg stood in an end marker.
    int endsInvented = 0;
    // One bit per component that appeared in a scan.
    uint32_t componentsScanned = 0;
};

JpegReadState& StateOf(j_common_ptr common) { return *static_cast<JpegReadState*>(common->client_data); }

// libjpeg reports damaged compressed data only as a warning and goes on,
// filling what it could not decode with grey or repeated blocks; a file cut
// short loads as a "complete" image with grey rows. The reader takes these
// warnings as the decoder errors they are. Warnings about unusual but
// intact files (an unknown JFIF version, a colour transform flag) pass.
//
// The end of the data is the one warning that is judged later: a file that
// lacks only its end marker holds every pixel. libjpeg then stands in an end
// marker, and the Huffman decoder, which reads a few bytes ahead, stops at
// it; only when a block needs bits that are not there does it warn
// JWRN_HIT_MARKER and invent zeros, which fails the load here. What remains
// is a scan that is complete but may be the last of several that came:
// InputComplete decides once all scans are read. Reading on past the
// stand-in end (the data ran out inside a marker segment), or running out
// while the header is read, is damage straight away.
void FailOnDamage(j_common_ptr common, int level) {
    if (level >= 0) return;  // trace messages
    switch (common->err->msg_code) {
    case JWRN_JPEG_EOF: {
        JpegReadState& s = StateOf(common);
        if (!s.readingScans || ++s.endsInvented > 1) JpegErrorExit(common);
        break;
    }
    case JWRN_EXTRANEOUS_DATA:    // corrupt data: bytes before a marker
    case JWRN_HIT_MARKER:         // a marker inside the compressed data
    case JWRN_HUFF_BAD_CODE:      // an invalid Huffman code
    case JWRN_ARITH_BAD_CODE:     // an invalid arithmetic code
    case JWRN_MUST_RESYNC:        // a lost restart marker
    case JWRN_BOGUS_PROGRESSION:  // scans that contradict each other
        JpegErrorExit(common);
        break;
    default: break;
    }
}

void NoteScanComponents(JpegReadState& s) {
    for (int i = 0; i < s.codec.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* c = s.codec.cur_comp_info[i];
        if (c != nullptr && c->component_index >= 0 && c->component_index < 32)
            s.componentsScanned |= 1u << c->component_index;
    }
}

// Called by libjpeg before each row of scan data it takes in: bounds the
// scan count and notes which components the scans carried.
void ScanProgress(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* codec = reinterpret_cast<j_decompress_ptr>(common);
    if (codec->input_scan_number > MaxProgressiveScans) JpegErrorExit(common);
    NoteScanComponents(StateOf(common));
}

// After all scans are read: true when the pixels came from the file's data
// alone. With the end marker present nothing was missing. Without it, the
// scans that were read must hold the whole image: every component scanned
// and, in a progressive file, every coefficient refined to full precision;
// a file cut between two scans fails here. The arithmetic decoder reads
// zeros past a marker by design, so nothing tells whether it was short of
// data: such a file without its end marker is refused.
bool InputComplete(const JpegReadState& s) {
    if (s.endsInvented == 0) return true;
    if (s.codec.arith_code) return false;
    for (int c = 0; c < s.codec.num_components; ++c)
        if (c >= 32 || (s.componentsScanned & (1u << c)) == 0) return false;
    if (s.codec.progressive_mode) {
        if (s.codec.coef_bits == nullptr) return false;
        for (int c = 0; c < s.codec.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (s.codec.coef_bits[c][k] != 0) return false;
    }
    return true;
}

template <class T>
uint8_t* Bytes(T* p) {
    return (uint8_t*)(void*)p;
}

// The libjpeg part of the reader; returns the load code. Any libjpeg error
// comes back through the recovery point with code 3.
int32_t DecodeJpeg(ImageIO& image, JpegReadState& s, bool reducedSize, bool decode) {
    if (setjmp(s.error.recovery)) return LoadBadJpeg;
    s.codec.err = InstallJpegErrorManager(s.error);
    s.error.standard.emit_message = FailOnDamage;
    jpeg_create_decompress(&s.codec);
    s.created = true;
    s.codec.client_data = &s;
    s.progress.progress_monitor = ScanProgress;
    s.codec.progress = &s.progress;
    jpeg_stdio_src(&s.codec, s.file);
    jpeg_save_markers(&s.codec, JPEG_COM, MaxSavedSegment);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.codec, JPEG_APP0 + m, MaxSavedSegment);
    jpeg_read_header(&s.codec, TRUE);
    NoteScanComponents(s);
    image.markers.Capture(&s.codec);

    const int components = s.codec.num_components;
    if (s.codec.image_width == 0 || s.codec.image_height == 0) return LoadBadJpeg;
    if (components != 1 && components != 3) return LoadBadJpeg;
    const bool grey = components == 1;

    image.xResolution = 72.0f;
    image.yResolution = 72.0f;
    if (s.codec.saw_JFIF_marker) {
        if (s.codec.density_unit == 1) {
            image.xResolution = float(s.codec.X_density);
            image.yResolution = float(s.codec.Y_density);
        } else if (s.codec.density_unit == 2) {
            image.xResolution = float(s.codec.X_density * 2.54);
            image.yResolution = float(s.codec.Y_density * 2.54);
        }
    }

    if (!decode) {
        image.SetHeaderOnly(s.codec.image_width, s.codec.image_height, SampleDepth8, grey, false);
        return LoadOk;
    }

    if (reducedSize) {
        s.codec.dct_method = JDCT_IFAST;
        s.codec.do_fancy_upsampling = FALSE;
        s.codec.do_block_smoothing = FALSE;
        unsigned int w = s.codec.image_width;
        int halvings = 0;
        while (int64_t(w) > ReducedMaxWidth && halvings < ReducedMaxHalvings) {
            w /= 2;
            ++halvings;
        }
        s.codec.scale_num = 1;
        s.codec.scale_denom = 1u << halvings;
    }
    s.codec.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_calc_output_dimensions(&s.codec);
    const int64_t w = s.codec.output_width;
    const int64_t h = s.codec.output_height;
    if (s.codec.output_components != components) return LoadBadJpeg;
    // Every 8 x 8 block of every component costs at least one bit of
    // Huffman-coded data (arithmetic coding: a 64th of that).
    uint64_t blocks = 0;
    for (int c = 0; c < s.codec.num_components; ++c)
        blocks += uint64_t(s.codec.comp_info[c].width_in_blocks) * s.codec.comp_info[c].height_in_blocks;
    const uint64_t blocksPerByte = s.codec.arith_code ? 8 * 64 : 8;
    if (!DecodedSizePlausible(blocks, s.fileBytes, blocksPerByte)) return LoadBadJpeg;
    // The planes come first, may-fail: a small hostile file can claim
    // 65500 x 65500 pixels, and libjpeg's own buffers follow from the same
    // size.
    if (!PlaneSizeAcceptable(w, h, 1) ||
        !image.Allocate(w, h, static_cast<ImageBitDepth>(SampleDepth8), grey, false, true))
        return LoadBadJpeg;

    s.readingScans = true;
    jpeg_start_decompress(&s.codec);
    JSAMPARRAY row = (*s.codec.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.codec), JPOOL_IMAGE,
                                                  JDIMENSION(w * components), 1);
    while (s.codec.output_scanline < s.codec.output_height) {
        if (image.cancelLoad.load()) {
            jpeg_abort_decompress(&s.codec);
            return LoadOk;
        }
        const int64_t y = s.codec.output_scanline;
        if (jpeg_read_scanlines(&s.codec, row, 1) != 1) return LoadBadJpeg;
        const JSAMPLE* src = row[0];
        if (grey) {
            std::memcpy(Bytes(image.plane[0]) + y * w, src, size_t(w));
        } else {
            uint8_t* r = Bytes(image.plane[0]) + y * w;
            uint8_t* g = Bytes(image.plane[1]) + y * w;
            uint8_t* b = Bytes(image.plane[2]) + y * w;
            for (int64_t x = 0; x < w; ++x) {
                r[x] = src[3 * x];
                g[x] = src[3 * x + 1];
                b[x] = src[3 * x + 2];
            }
        }
    }
    // Judged before finishing: that frees the decoder's per-image state.
    if (!InputComplete(s)) return LoadBadJpeg;
    jpeg_finish_decompress(&s.codec);
    return LoadOk;
}

// The EXIF block of the first APP1 segment, when it is one: its summary and
// resolution. Damaged EXIF never fails the load; false tells the caller that
// an EXIF block was there but could not be read.
bool ReadJpegExif(ImageIO& image) {
    SavedMarker* app1 = image.markers.Find(MarkerApp1);
    if (app1 == nullptr || app1->length < 5 || std::memcmp(app1->data, "Exif\0", 5) != 0) return true;
    bool readable = false;
    TiffImageFile file;
    try {
        if (app1->length > 6) {
            file.openMemory(static_cast<const void*>(app1->data + 6), int64_t(app1->length) - 6, "r");
            TiffDirectory* d = file.getDirectory(0);
            if (d != nullptr) {
                image.ReadExifSummary(d);
                readable = true;
            }
        }
    } catch (...) {
        readable = false;
    }
    CloseQuietly(file);
    image.exif.ForceTerminators();
    if (image.exif.xResolution != 0.0f && image.exif.yResolution != 0.0f) {
        image.xResolution = image.exif.xResolution;
        image.yResolution = image.exif.yResolution;
    }
    return readable;
}

}  // namespace

ImageIOResult ImageIO::ReadJpeg(int fd, bool reducedSize, bool decode) {
    ImageIOResult result;
    JpegReadState* s = new JpegReadState();
    s->file = ReadStreamOn(fd);
    s->fileBytes = FileSizeOf(fd);
    if (s->file == nullptr) {
        delete s;
        Clear();
        result.code = LoadBadJpeg;
        return result;
    }
    try {
        result.code = DecodeJpeg(*this, *s, reducedSize, decode);
    } catch (...) {
        result.code = LoadBadJpeg;
    }
    if (s->created) jpeg_destroy_decompress(&s->codec);
    std::fclose(s->file);
    delete s;
    if (result.code != LoadOk) {
        Clear();
        return result;
    }
    sourceType = FileTypeJpeg;
    if (!ReadJpegExif(*this) && result.code == LoadOk) result.message = DamagedExifMessage;
    return FinishRead(result, decode);
}

}  // namespace Dovrin
