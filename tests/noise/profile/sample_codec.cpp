/*
 * Checks the sample plane codec, an adaptive range coder working on the differences between
 * neighbouring bytes. Encoded output is compared with hand-worked bytes, with a simple second
 * coder and with the encoder and model driven directly, then decoded again. Encoder and decoder
 * must adapt their models in step: both start from the same counts and update them after each
 * symbol. The remaining tests cover full buffers, refused symbols and counts, file streams and
 * damaged input, where the coder must stop with an error and stay within its buffers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "noise/profile/FrequencyModel.h"
#include "noise/profile/RangeDecoder.h"
#include "noise/profile/RangeEncoder.h"
#include "noise/profile/SampleImageCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A negative capacity selects a buffer of twice the plane plus 64 bytes, which also leaves room
// for the closing bytes of an empty plane. The result is cut to the length the codec reports.
Bytes Encode(const Bytes& plane, int64_t capacity = -1)
{
    if (capacity < 0)
        capacity = static_cast<int64_t>(plane.size()) * 2 + 64;
    Bytes out(static_cast<size_t>(capacity));
    int64_t n = SampleImageCodec::Encode(plane.data(), static_cast<int64_t>(plane.size()),
                                         out.data(), capacity);
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// A plain-as-possible second coder: cumulative counts by summation, no
// search aids. The codec must produce the same bytes.
Bytes ReferenceEncode(const Bytes& plane)
{
    // Every count starts at 1, so a symbol that has not occurred yet still has a share of the
    // range and can be coded.
    std::vector<uint32_t> counts(256, 1);
    uint32_t total = 256, low = 0, range = 0xFFFFFFFFu;
    Bytes out;
    uint8_t prev = 0;
    for (uint8_t byte : plane) {
        // The difference wraps modulo 256, so a step from 0xFF to 0x00 is coded as 1.
        uint8_t s = static_cast<uint8_t>(byte - prev);
        prev = byte;
        uint32_t cum = 0;
        for (int i = 0; i < s; ++i)
            cum += counts[i];
        // The quotient is never 0: the loop below leaves range at 0x10000 or more, and total stays
        // at 0xFFFF or less.
        range /= total;
        low += cum * range;
        range *= counts[s];
        while (true) {
            // Once low and low + range share their top byte, that byte is final and can be
            // written.
            if ((low ^ (low + range)) >= (1u << 24)) {
                if (range >= (1u << 16))
                    break;
                // The interval is small but straddles a top-byte boundary, so it is cut to end at
                // the next multiple of 0x10000. For {0x80, 0x80} the second symbol has low
                // 0x7FFFFF80 and range 0xFC0F; the range becomes 0x80, the sum 0x80000000, and
                // 0x7F can be written.
                range = (0u - low) & 0xFFFF;
            }
            out.push_back(static_cast<uint8_t>(low >> 24));
            low <<= 8;
            range <<= 8;
        }
        counts[s] += 4;
        total += 4;
        if (total > 0xFFFF) {
            total = 0;
            for (auto& c : counts) {
                // Subtracting the rounded-down half rounds the count up: 5 becomes 3 and 1 stays
                // 1, so no symbol drops to 0.
                c -= c / 2;
                total += c;
            }
        }
    }
    // Writes out all four bytes of low, which is why even an empty plane codes to four bytes.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(low >> 24));
        low <<= 8;
    }
    return out;
}

} // namespace

// Worked by hand from the coder's arithmetic: one symbol at each end of the
// alphabet, and a repeated byte whose zero difference forces the
// small-range renormalisation.
TEST(SampleCodec, HandWorkedExamples)
{
    // For {0xFF} the range becomes 0xFFFFFFFF / 256 = 0xFFFFFF and low 255 * 0xFFFFFF =
    // 0xFEFFFF01. The top bytes of the interval's ends differ, so nothing is written before the
    // four closing bytes FE FF FF 01. For {0x00} both ends start with 0, which adds one byte.
    struct Case {
        Bytes plane;
        Bytes coded;
    } cases[] = {
        {{0x00}, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0xFF}, {0xFE, 0xFF, 0xFF, 0x01}},
        {{0x80, 0x80}, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}},
        {{}, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.plane), c.coded);
        Bytes decoded(c.plane.size(), 0xAA);
        EXPECT_EQ(SampleImageCodec::Decode(c.coded.data(), static_cast<int64_t>(c.coded.size()),
                                           decoded.data(), static_cast<int64_t>(decoded.size())),
                  0);
        EXPECT_EQ(decoded, c.plane);
    }
}

TEST(SampleCodec, MatchesPlainReferenceCoderThroughRescales)
{
    std::mt19937 rng(7);
    // Skewed data so that the model rescales many times and the cached and
    // partial-sum walks are exercised in both directions.
    Bytes plane(200000);
    uint8_t v = 100;
    for (auto& b : plane) {
        // The walk moves by -4 to 4 per sample. About one sample in 50 is replaced by a random
        // byte without disturbing the walk, which gives rare large differences.
        v = static_cast<uint8_t>(v + static_cast<int>(rng() % 9) - 4);
        b = (rng() % 50 == 0) ? static_cast<uint8_t>(rng()) : v;
    }
    Bytes coded = Encode(plane);
    EXPECT_EQ(coded, ReferenceEncode(plane));
    Bytes decoded(plane.size());
    EXPECT_EQ(SampleImageCodec::Decode(coded.data(), static_cast<int64_t>(coded.size()),
                                       decoded.data(), static_cast<int64_t>(decoded.size())),
              0);
    EXPECT_EQ(decoded, plane);
}

TEST(SampleCodec, ConstantPlaneCodesAsFirstByteThenZeroDifferences)
{
    Bytes plane(4096, 0x37);
    uint32_t counts[256];
    FrequencyModel model;
    model.Init(256, counts, nullptr, 4, 0xFFFF, 1);
    Bytes symbols(256);
    RangeEncoder encoder;
    // Without a file the encoder writes to the buffer, up to the given size.
    encoder.Init(nullptr, symbols.data(), symbols.size());
    // The byte before the first one counts as 0, so the first difference is 0x37 itself and the
    // other 4095 are 0.
    encoder.Encode(model, 0x37);
    for (size_t i = 1; i < plane.size(); ++i)
        encoder.Encode(model, 0);
    encoder.Flush();
    symbols.resize(encoder.ByteCount());

    Bytes coded = Encode(plane);
    EXPECT_EQ(coded, symbols);
    EXPECT_LT(coded.size(), 128u);
    Bytes decoded(plane.size());
    EXPECT_EQ(SampleImageCodec::Decode(coded.data(), static_cast<int64_t>(coded.size()),
                                       decoded.data(), static_cast<int64_t>(decoded.size())),
              0);
    EXPECT_EQ(decoded, plane);
}

TEST(SampleCodec, FullBufferDropsBytesAndCountsCapacity)
{
    std::mt19937 rng(1);
    Bytes plane = RandomBytes(rng, 1000);
    Bytes full = Encode(plane);
    // Makes sure that a capacity of 200 really cuts the stream.
    ASSERT_GT(full.size(), 200u);

    // The buffer is 100 bytes longer than the capacity passed on; the 0xEE filling there reveals a
    // write past the end.
    Bytes out(300, 0xEE);
    int64_t n = SampleImageCodec::Encode(plane.data(), 1000, out.data(), 200);
    EXPECT_EQ(n, 200);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 200, full.begin()));
    for (size_t i = 200; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << "written past capacity at " << i;

    Bytes decoded(plane.size());
    EXPECT_NE(SampleImageCodec::Decode(out.data(), 200, decoded.data(), 1000), 0);
    EXPECT_NE(decoded, plane);
    EXPECT_EQ(SampleImageCodec::Encode(plane.data(), 1000, nullptr, 0), 0);
}

TEST(SampleCodec, ModelRescalesOnTheIncrementThatPassesTheLimit)
{
    uint32_t counts[256];
    FrequencyModel model;
    ASSERT_EQ(model.Init(256, counts, nullptr, 4, 0xFFFF, 1), 0);
    // The total grows from 256 by 4 a step: 256 + 4 * 16319 = 65532, still within 0xFFFF.
    for (int i = 0; i < 16319; ++i)
        model.Adapt(0);
    EXPECT_EQ(model.Total(), 65532u);
    model.Adapt(0); // 65536 would exceed the limit
    // Symbol 0 had reached 1 + 4 * 16320 = 65281; half of that, rounded up, is 32641. The other
    // counts of 1 are unchanged by the rounding.
    EXPECT_EQ(model.Count(0), 32641u);
    EXPECT_EQ(model.Total(), 32641u + 255u);
    for (uint32_t s = 1; s < 256; ++s)
        EXPECT_EQ(model.Count(s), 1u);
    EXPECT_EQ(model.CumulativeBelow(200), 32641u + 199u);
    EXPECT_EQ(model.CumulativeBelow(256), model.Total());

    // The sum is 0x10001, one more than the largest total the model takes. The next call asks for
    // that same number as the limit and is refused too.
    uint32_t big[2] = {0x8000, 0x8001};
    EXPECT_EQ(model.Init(2, counts, big, 4, 0xFFFF, 1), 1);
    EXPECT_EQ(model.Init(2, counts, nullptr, 4, 0x10001, 1), 1);
}

TEST(SampleCodec, EncoderRejectsSymbolOutsideAlphabet)
{
    uint32_t counts[16];
    FrequencyModel model;
    model.Init(16, counts, nullptr, 4, 0xFFFF, 1);
    uint8_t buffer[16];
    RangeEncoder encoder;
    encoder.Init(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(encoder.Encode(model, 16), -1);
    EXPECT_EQ(encoder.ErrorState(), RangeEncoder::ErrorSymbol);
    // The refused symbol must not change the model, or a decoder could no longer follow it.
    EXPECT_EQ(model.Total(), 16u);

    // Counts the model refused (total over 0x10000) must not hang the coder.
    uint32_t heavy[2] = {0x1000, 0x7FFFFF00};
    ASSERT_EQ(model.Init(2, counts, heavy, 4, 0xFFFF, 0), 1);
    uint8_t out[64];
    encoder.Init(nullptr, out, sizeof out);
    int refused = 0;
    // Reaching the end of this loop is itself the check against a hang; the comparison adds 1 for
    // each refused symbol.
    for (int i = 0; i < 1000; ++i)
        refused += encoder.Encode(model, i % 2) < 0;
    EXPECT_GT(refused, 0);
}

TEST(SampleCodec, RandomPlane512RoundTrips)
{
    std::mt19937 rng(512);
    Bytes plane = RandomBytes(rng, 512 * 512);
    // With 262144 symbols the model rescales about thirty times, and the decoder has to do so at
    // the same symbols.
    Bytes coded = Encode(plane);
    Bytes decoded(plane.size());
    EXPECT_EQ(SampleImageCodec::Decode(coded.data(), static_cast<int64_t>(coded.size()),
                                       decoded.data(), static_cast<int64_t>(decoded.size())),
              0);
    EXPECT_EQ(decoded, plane);
}

TEST(SampleCodec, FileSinkAndSourceMatchMemory)
{
    std::mt19937 rng(3);
    Bytes plane = RandomBytes(rng, 3000);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    uint32_t counts[256];
    FrequencyModel model;
    model.Init(256, counts, nullptr, 4, 0xFFFF, 1);
    RangeEncoder encoder;
    encoder.Init(f, nullptr, 0);
    uint8_t prev = 0;
    for (uint8_t b : plane) {
        encoder.Encode(model, static_cast<uint8_t>(b - prev));
        prev = b;
    }
    // The last bytes are still held in the encoder; without the flush the file would end too early
    // for the decoder.
    encoder.Flush();
    Bytes memory = Encode(plane);
    EXPECT_EQ(encoder.ByteCount(), memory.size());
    // Besides going back to the start, this repositioning is required between writing and reading
    // on the same stream.
    std::rewind(f);
    Bytes fromFile(memory.size());
    ASSERT_EQ(std::fread(fromFile.data(), 1, fromFile.size(), f), fromFile.size());
    EXPECT_EQ(fromFile, memory);

    std::rewind(f);
    // Encoding has changed the counts. The decoder must begin with the same fresh model as the
    // encoder did, or the first symbols would already differ.
    model.Init(256, counts, nullptr, 4, 0xFFFF, 1);
    RangeDecoder decoder;
    decoder.Init(f, nullptr, 0);
    prev = 0;
    Bytes decoded;
    for (size_t i = 0; i < plane.size(); ++i)
        decoded.push_back(prev = static_cast<uint8_t>(prev + decoder.Decode(model)));
    EXPECT_EQ(decoded, plane);
    EXPECT_EQ(decoder.ErrorState(), 0);
    std::fclose(f);
}

// A value beyond the model's total used to leave the range divided but not
// narrowed; later symbols then divided by zero. Decoding now stops there.
TEST(SampleCodec, CorruptDataStopsAtFirstError)
{
    // The first step divides the range to 0xFFFFFF, and 0xFFFFFFFF / 0xFFFFFF is 256. With a total
    // of 256 the valid positions end at 255, so the very first symbol is corrupt.
    const Bytes coded = {0xFF, 0xFF, 0xFF, 0xFF};
    Bytes out(5000, 0xAA);
    EXPECT_EQ(SampleImageCodec::Decode(coded.data(), 4, out.data(), 5000),
              RangeDecoder::ErrorCorrupt);
    // The samples after the error are set to 0, so no byte of the old 0xAA filling remains.
    EXPECT_EQ(out, Bytes(5000, 0));

    uint32_t counts[256];
    FrequencyModel model;
    model.Init(256, counts, nullptr, 4, 0xFFFF, 1);
    RangeDecoder decoder;
    decoder.Init(nullptr, coded.data(), 4);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(decoder.Decode(model), -1);
    // The failed calls have not adapted the model; its total is still the initial 256.
    EXPECT_EQ(model.Total(), 256u);
}

TEST(SampleCodec, RandomByteStringsDecodeWithinBounds)
{
    std::mt19937 rng(1000);
    int corrupt = 0;
    for (int i = 0; i < 1000; ++i) {
        // Exact-size heap buffers so that the sanitizer sees any overread.
        const size_t codedLength = rng() % 96;
        const size_t samples = 1 + rng() % 4096;
        std::unique_ptr<uint8_t[]> coded(new uint8_t[codedLength + 1]);
        for (size_t k = 0; k < codedLength; ++k)
            coded[k] = static_cast<uint8_t>(rng());
        std::unique_ptr<uint8_t[]> out(new uint8_t[samples]);
        // An empty input is passed as a null pointer with length 0, which the decoder must accept.
        int32_t state = SampleImageCodec::Decode(codedLength ? coded.get() : nullptr,
                                                 static_cast<int64_t>(codedLength), out.get(),
                                                 static_cast<int64_t>(samples));
        ASSERT_GE(state, 0);
        ASSERT_LE(state, 2);
        corrupt += state == RangeDecoder::ErrorCorrupt;
    }
    // Guards the test itself: the fixed seed must produce at least one input that takes the
    // corrupt-data path.
    EXPECT_GT(corrupt, 0);
}
