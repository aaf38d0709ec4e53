// PNG image data compressed on several threads: the file decodes through
// libpng to exactly the pixels saved, its zlib stream is one valid stream
// with the right check value, the metadata chunks are those of the source
// in their places, and a cancel during compression loses nothing.
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"
#include "core/threads/ProcessorCount.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Dovrin;

namespace {

// The name is the four raw type bytes and the data is the payload alone, without length or CRC, so
// two chunks from different files can be compared directly.
struct Chunk {
    std::string name;
    std::vector<uint8_t> data;
};

// Each byte is widened before its shift, so a first byte of 128 or more does not run into the sign
// bit of an int. The bytes 0, 0, 1, 44 give 300.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The chunks of a PNG file in order, each CRC checked.
std::vector<Chunk> ReadChunks(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_GE(file.size(), 8u);
    // Without the signature the list comes back empty, and InflatedSize then answers -1 for it.
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return chunks;
    size_t at = 8;
    // A chunk takes 12 bytes besides its payload: length, type and CRC, four each.
    while (at + 12 <= file.size()) {
        const uint32_t length = BigEndian32(&file[at]);
        // The sum is done in 64 bits, as a damaged length may be close to 2^32. Leaving the loop
        // here keeps `at` short of the file size, which the check after the loop reports.
        if (at + 12 + uint64_t(length) > file.size()) break;
        Chunk c;
        c.name.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        c.data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        // The CRC covers the type and the payload but not the length field, hence the start at 4
        // and the 4 extra bytes.
        const uint32_t crc = uint32_t(crc32(0, &file[at + 4], length + 4));
        EXPECT_EQ(crc, BigEndian32(&file[at + 8 + length])) << c.name;
        chunks.push_back(c);
        at += 12 + length;
    }
    // Holds only if the chunks fill the file to its last byte: a cut chunk or stray bytes behind
    // the last one fail here.
    EXPECT_EQ(at, file.size());
    return chunks;
}

// Inflates the IDAT payloads as one zlib stream (check value included);
// the byte count of the filtered rows, or -1 when the stream is bad.
int64_t InflatedSize(const std::vector<Chunk>& chunks) {
    // The borders between IDAT chunks mean nothing to zlib and may fall anywhere in the stream, so
    // the payloads are joined before inflating.
    std::vector<uint8_t> stream;
    for (const Chunk& c : chunks)
        if (c.name == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    // Zeroed fields make zlib use its own allocator, and inflateInit needs them set before the
    // call.
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return -1;
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    // The inflated bytes are counted and then overwritten by the next turn, so one 64 KiB buffer
    // serves a stream of any length.
    std::vector<uint8_t> out(1 << 16);
    int64_t total = 0;
    int status = Z_OK;
    // The loop ends at the end of the stream or at an error. A stream that stops early ends it
    // too: with no input left inflate makes no progress and returns Z_BUF_ERROR.
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        total += int64_t(out.size() - z.avail_out);
    }
    // inflate reports Z_STREAM_END only after the Adler-32 value has matched. Input left over at
    // that point means bytes behind the stream, which also counts as bad.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? total : -1;
}

// `ok` stays false when the file cannot be opened or libpng reports an error; the other fields may
// then be partly filled.
struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    std::vector<uint8_t> bytes;  // rows as stored: samples interleaved, 16 bits big-endian
};

// Lives in the caller of the function that calls setjmp, so that after a longjmp the handles and
// the row table are still valid and can be released.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    FILE* file = nullptr;
    std::vector<png_bytep> rows;
};

// libpng requires that an error handler does not return. This one jumps back to the setjmp in
// DecodeInto or WriteSourceInto, which then returns false.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reads the file with no libpng transformations set, so the bytes come out in the layout the file
// stores, 16-bit samples with the high byte first.
bool DecodeInto(ReadState& s, Decoded& d) {
    // Must come before the other libpng calls here, since an error in one of them jumps to this
    // point.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    png_read_info(s.png, s.info);
    d.width = png_get_image_width(s.png, s.info);
    d.height = png_get_image_height(s.png, s.info);
    d.depth = png_get_bit_depth(s.png, s.info);
    d.colourType = png_get_color_type(s.png, s.info);
    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    d.bytes.resize(rowBytes * d.height);
    s.rows.resize(d.height);
    // The row pointers point into `bytes`, so it must have its final size before they are taken.
    for (uint32_t y = 0; y < d.height; ++y) s.rows[y] = d.bytes.data() + y * rowBytes;
    png_read_image(s.png, s.rows.data());
    // Reads on to IEND, so that damage behind the image data makes the decode fail as well.
    png_read_end(s.png, s.end);
    return true;
}

Decoded DecodeWithLibpng(const std::string& path) {
    Decoded d;
    ReadState s;
    s.file = std::fopen(path.c_str(), "rb");
    if (s.file == nullptr) return d;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    s.info = png_create_info_struct(s.png);
    s.end = png_create_info_struct(s.png);
    // Errors come back as a plain false, so the cleanup below runs for good and bad files alike.
    d.ok = DecodeInto(s, d);
    png_destroy_read_struct(&s.png, &s.info, &s.end);
    std::fclose(s.file);
    return d;
}

// Turns a float sample on the 0 to 255 scale into 16 bits, rounding to nearest: 255 * 257 is
// 65535, and 127.5 gives 32768. Values below the range give 0 and values above it 65535; the
// negated comparison sends NaN to 0 too.
uint16_t Word(float v) {
    const float w = v * 257.0f + 0.5f;
    return !(w > 0.0f) ? 0 : w >= 65535.0f ? 65535 : uint16_t(w);
}

// What the rows of the file must hold for `image`.
std::vector<uint8_t> ExpectedBytes(const ImageIO& image) {
    // The count runs from 1 (grey) to 4 (RGB with alpha). A grey image is read from plane[0]
    // alone, and alpha comes last in each pixel.
    const int colours = image.singlePlane ? 1 : 3;
    const int channels = colours + (image.alphaPlane != nullptr ? 1 : 0);
    std::vector<uint8_t> out;
    for (int64_t i = 0; i < image.width * image.height; ++i)
        for (int k = 0; k < channels; ++k) {
            const uint8_t* plane = k < colours ? image.plane[k] : image.alphaPlane;
            if (image.bitDepth == BitDepth8) {
                out.push_back(plane[i]);
                continue;
            }
            const uint16_t v = image.bitDepth == BitDepth16 ? reinterpret_cast<const uint16_t*>(plane)[i]
                                                            : Word(reinterpret_cast<const float*>(plane)[i]);
            // PNG stores the high byte first, whatever the machine's own order: 0x1234 is written
            // as 0x12, 0x34.
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        }
    return out;
}

// The tests change WorkerThreadCount, which outlives the fixture. SetUp notes its value and
// TearDown puts it back, even after a failed ASSERT, so later tests run with the count they
// expect.
class PngParallelSave : public ::testing::Test {
protected:
    void SetUp() override { savedThreads = WorkerThreadCount.load(); }
    void TearDown() override { WorkerThreadCount.store(savedThreads); }
    std::string Path(const std::string& name) const { return folder.Path(name); }
    std::string Folder() const { return Path("").substr(0, Path("").size() - 1); }
    ScratchFolder folder;
    int64_t savedThreads = 1;
};

struct Shape {
    const char* label;
    int64_t width, height;
    ImageBitDepth depth;
    bool grey, alpha;
};

}  // namespace

// Saves each shape at each level with one and with eight threads, and checks the file twice: the
// pixels through libpng, the stream through InflatedSize. The two thread counts must agree on
// every chunk except IDAT, whose division and bytes may differ.
TEST_F(PngParallelSave, DecodesToTheSamePixelsAtEveryLevelAndThreadCount) {
    const Shape shapes[] = {
        {"8-bit RGB 1x1", 1, 1, BitDepth8, false, false},
        {"16-bit grey 1x5000", 1, 5000, BitDepth16, true, false},
        {"8-bit RGBA 5000x1", 5000, 1, BitDepth8, false, true},
        // Several chunks: rows of 1801 and 3601 bytes, about 145 and 72 per chunk.
        {"8-bit RGB 600x700", 600, 700, BitDepth8, false, false},
        {"16-bit RGB 600x300", 600, 300, BitDepth16, false, false},
        {"16-bit grey+alpha 257x1200", 257, 1200, BitDepth16, true, true},
        {"float RGB 333x500", 333, 500, BitDepthFloat, false, false},
        {"8-bit grey 1000x700", 1000, 700, BitDepth8, true, false},
    };
    for (const Shape& shape : shapes) {
        ImageIO image;
        FillSavePattern(image, shape.width, shape.height, shape.depth, shape.grey, shape.alpha);
        const std::vector<uint8_t> expected = ExpectedBytes(image);
        const int channels = (shape.grey ? 1 : 3) + (shape.alpha ? 1 : 0);
        // Float images are saved as 16 bits, so they count two bytes per sample like BitDepth16.
        // The 257 wide grey+alpha rows take 257 * 2 * 2 = 1028 bytes.
        const int64_t rowBytes = shape.width * channels * (shape.depth == BitDepth8 ? 1 : 2);
        for (int level : {0, 1, 6, 9}) {
            std::vector<std::vector<Chunk>> others;
            for (int threads : {1, 8}) {
                SCOPED_TRACE(std::string(shape.label) + " level " + std::to_string(level) + " threads " +
                             std::to_string(threads));
                WorkerThreadCount.store(threads);
                image.quality = int8_t(level);
                const std::string path = Path("out.png");
                ASSERT_EQ(image.Save(path.c_str(), false, true, false).code, SaveOk);
                const Decoded d = DecodeWithLibpng(path);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.width, uint32_t(shape.width));
                EXPECT_EQ(d.height, uint32_t(shape.height));
                EXPECT_EQ(d.depth, shape.depth == BitDepth8 ? 8 : 16);
                // Compared inside EXPECT_TRUE so that a mismatch does not print whole images.
                EXPECT_TRUE(d.bytes == expected);
                const std::vector<Chunk> chunks = ReadChunks(ReadBytes(path));
                // Each row carries one filter byte in front of its samples: the 600x700 RGB image
                // must inflate to 700 * 1801 = 1260700 bytes.
                EXPECT_EQ(InflatedSize(chunks), shape.height * (rowBytes + 1));
                // Level 0 stores: the stream is no smaller than the rows.
                int64_t compressed = 0;
                std::vector<Chunk> nonData;
                for (const Chunk& c : chunks) {
                    if (c.name == "IDAT") compressed += int64_t(c.data.size());
                    else nonData.push_back(c);
                }
                if (level == 0) {
                    // Strictly larger, because stored blocks have headers of their own and the
                    // zlib stream adds its header and check value.
                    EXPECT_GT(compressed, shape.height * (rowBytes + 1));
                }
                others.push_back(nonData);
            }
            ASSERT_EQ(others.size(), 2u);
            ASSERT_EQ(others[0].size(), others[1].size());
            for (size_t i = 0; i < others[0].size(); ++i) {
                EXPECT_EQ(others[0][i].name, others[1][i].name);
                EXPECT_TRUE(others[0][i].data == others[1][i].data) << others[0][i].name;
            }
        }
    }
    // Every save went to the same name, so a second entry would be a temporary file left behind.
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"out.png"});
}

namespace {

// `end` is a second info struct: what is set in it is written by png_write_end, behind the image
// data, while `info` goes out with png_write_info.
struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    FILE* file = nullptr;
};

// A source PNG with metadata chunks before and after its image data.
bool WriteSourceInto(WriteState& s, int64_t w, int64_t h) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    png_set_IHDR(s.png, s.info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_gAMA(s.png, s.info, 0.45455);
    png_set_pHYs(s.png, s.info, 11811, 11811, PNG_RESOLUTION_METER);
    png_text before[2] = {};
    before[0].compression = PNG_TEXT_COMPRESSION_NONE;
    before[0].key = const_cast<char*>("Title");
    before[0].text = const_cast<char*>("A test card");
    before[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    before[1].key = const_cast<char*>("Comment");
    before[1].text = const_cast<char*>("written before the image data, compressed");
    png_set_text(s.png, s.info, before, 2);
    png_unknown_chunk privateBefore = {};
    // Five bytes, to take the closing zero along. The case of the letters carries meaning in PNG:
    // lower, lower, upper, lower marks a chunk that is ancillary, private and may be copied by
    // programs that do not know it.
    std::memcpy(privateBefore.name, "teSt", 5);
    static uint8_t payload[] = {1, 2, 3, 4, 5};
    privateBefore.data = payload;
    privateBefore.size = sizeof(payload);
    // The location decides where libpng writes an unknown chunk; this one puts it between IHDR and
    // the image data.
    privateBefore.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(s.png, s.info, &privateBefore, 1);
    png_write_info(s.png, s.info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t i = 0; i < w * 3; ++i) row[size_t(i)] = uint8_t(i * 5 + y * 3);
        png_write_row(s.png, row.data());
    }
    png_text after = {};
    after.compression = PNG_TEXT_COMPRESSION_NONE;
    after.key = const_cast<char*>("Software");
    after.text = const_cast<char*>("written after the image data");
    png_set_text(s.png, s.end, &after, 1);
    png_time stamp = {2024, 5, 6, 7, 8, 9};
    png_set_tIME(s.png, s.end, &stamp);
    // Shares the payload with the first private chunk, so name and location alone tell them apart.
    png_unknown_chunk privateAfter = privateBefore;
    std::memcpy(privateAfter.name, "afTr", 5);
    privateAfter.location = PNG_AFTER_IDAT;
    png_set_unknown_chunks(s.png, s.end, &privateAfter, 1);
    png_write_end(s.png, s.end);
    return true;
}

// The second info struct is destroyed separately, because png_destroy_write_struct takes just one.
// fclose stands first in the result so that the file is closed even after a libpng error, and a
// failed final flush also gives false.
bool WriteSource(const std::string& path, int64_t w, int64_t h) {
    WriteState s;
    s.file = std::fopen(path.c_str(), "wb");
    if (s.file == nullptr) return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    s.info = png_create_info_struct(s.png);
    s.end = png_create_info_struct(s.png);
    const bool ok = WriteSourceInto(s, w, h);
    png_destroy_info_struct(s.png, &s.end);
    png_destroy_write_struct(&s.png, &s.info);
    return std::fclose(s.file) == 0 && ok;
}

// The chunks before and after the image data, IHDR and IEND left out.
void SplitAtData(const std::vector<Chunk>& chunks, std::vector<Chunk>& before, std::vector<Chunk>& after) {
    bool seenData = false;
    for (const Chunk& c : chunks) {
        if (c.name == "IDAT") {
            seenData = true;
        } else if (c.name != "IHDR" && c.name != "IEND") {
            (seenData ? after : before).push_back(c);
        }
    }
}

// Compares name and full payload but not the position, so the order within a list is not checked
// by it.
bool Holds(const std::vector<Chunk>& list, const Chunk& c) {
    for (const Chunk& x : list)
        if (x.name == c.name && x.data == c.data) return true;
    return false;
}

}  // namespace

// Loads a file with chunks on both sides of its image data and saves it again. Each source chunk
// must turn up unchanged on its own side; the saver may add chunks before the data, but none after
// it.
TEST_F(PngParallelSave, KeepsTheMetadataChunksInTheirPlaces) {
    const std::string source = Path("source.png");
    ASSERT_TRUE(WriteSource(source, 700, 400));
    std::vector<Chunk> sourceBefore, sourceAfter;
    SplitAtData(ReadChunks(ReadBytes(source)), sourceBefore, sourceAfter);
    ASSERT_EQ(sourceAfter.size(), 3u);  // tEXt, tIME, afTr

    ImageIO image;
    ASSERT_EQ(image.Load(source.c_str(), false, true).code, 0);
    std::vector<Chunk> firstBefore, firstAfter;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        WorkerThreadCount.store(threads);
        const std::string out = Path("copy" + std::to_string(threads) + ".png");
        ASSERT_EQ(image.Save(out.c_str(), true, true, false).code, SaveOk);
        std::vector<Chunk> before, after;
        SplitAtData(ReadChunks(ReadBytes(out)), before, after);
        for (const Chunk& c : sourceBefore) EXPECT_TRUE(Holds(before, c)) << c.name;
        for (const Chunk& c : sourceAfter) EXPECT_TRUE(Holds(after, c)) << c.name;
        EXPECT_EQ(after.size(), sourceAfter.size());
        // The single-threaded file serves as the reference: eight threads must give the same chunk
        // names in the same order before the data.
        if (threads == 1) {
            firstBefore = before;
            firstAfter = after;
        } else {
            ASSERT_EQ(before.size(), firstBefore.size());
            for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].name, firstBefore[i].name);
        }
        const Decoded d = DecodeWithLibpng(out);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.bytes == ExpectedBytes(image));
    }
}

// Another thread raises cancelSave while Save is compressing. The old file must keep its bytes and
// the temporary file must be gone.
TEST_F(PngParallelSave, CancelDuringCompressionKeepsTheOldFile) {
    ImageIO image;
    image.Allocate(2400, 1600, BitDepth8, false, false, false);
    uint32_t state = 99;
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < image.width * image.height; ++i) {
            // A generator that wraps at 2^32 fills the planes with noise, which deflate can hardly
            // shrink. The top byte is used because the low bits of such a generator repeat
            // quickly; the first sample is 70.
            state = state * 1664525u + 1013904223u;
            image.plane[p][i] = uint8_t(state >> 24);
        }
    image.quality = 9;
    const std::string path = Path("old.png");
    {
        // The old file makes one entry in the folder, so the canceller can take a second entry as
        // the sign that the temporary file exists.
        ImageIO old;
        FillSavePattern(old, 16, 8, BitDepth8, false, false);
        ASSERT_EQ(old.Save(path.c_str(), false, true, false).code, SaveOk);
    }
    const std::vector<uint8_t> before = ReadBytes(path);
    WorkerThreadCount.store(8);
    // The flag goes up once the temporary file exists, so the writer meets
    // it while compressing.
    std::atomic<bool> done{false};
    // `done` releases this thread when Save returns before a second entry was seen; without it the
    // join below could wait forever.
    std::thread canceller([&] {
        while (!done.load() && FolderEntries(Folder()).size() < 2) std::this_thread::yield();
        image.cancelSave.store(true);
    });
    // The code is kept and checked after the join, since leaving the test with the thread still
    // joinable would end the whole program.
    const int32_t code = image.Save(path.c_str(), false, true, false).code;
    done.store(true);
    canceller.join();
    EXPECT_EQ(code, SaveCancelled);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"old.png"});
}
