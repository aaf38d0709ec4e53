/*
 * Converts GPU programs between their raw bytes and the packed form, using liblzma's raw coder.
 * The packer writes sizes and coder properties into the header, and the unpacker rebuilds its
 * decoder options from them, because the raw stream describes neither. Failures are reported by an
 * empty vector or a null slot.
 */
#include "gpu/PackedGPUProgram.h"

#include <lzma.h>

#include <cstring>
#include <new>

namespace {

constexpr std::uint8_t LiteralContextBits = 3;
constexpr std::uint8_t LiteralPositionBits = 0;
constexpr std::uint8_t PositionBits = 2;

std::uint32_t ReadU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would shift into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void WriteU32(unsigned char* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Decodes the property bytes of the header into liblzma's options; false
// for values outside the format's ranges.
bool ReadProperties(const unsigned char* properties, lzma_options_lzma& options)
{
    // For 0x5D (93): lc = 93 % 9 = 3, then 93 / 9 = 10 gives lp = 10 % 5 = 0 and pb = 10 / 5 = 2.
    // Bytes from 225 up would give a pb above 4.
    unsigned byte = properties[0];
    if (byte >= 9 * 5 * 5)
        return false;
    std::memset(&options, 0, sizeof options);
    options.lc = byte % 9;
    byte /= 9;
    options.lp = byte % 5;
    options.pb = byte / 5;
    // The byte can encode lc up to 8 and lp up to 4, but liblzma accepts a sum of at most 4.
    if (options.lc + options.lp > LZMA_LCLP_MAX)
        return false;
    options.dict_size = ReadU32(properties + 1);
    // Raising a small dictionary is harmless: a larger window still covers every distance the
    // stream uses.
    if (options.dict_size < LZMA_DICT_SIZE_MIN)
        options.dict_size = LZMA_DICT_SIZE_MIN;
    return true;
}

}  // namespace

std::vector<unsigned char> PackGPUProgram(const unsigned char* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu || (data == nullptr && size != 0))
        return {};
    lzma_options_lzma options;
    // The preset call returns true on failure. It fills all options first, so the assignments
    // below must follow it.
    if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME))
        return {};
    options.lc = LiteralContextBits;
    options.lp = LiteralPositionBits;
    options.pb = PositionBits;
    options.dict_size = PackedGPUProgramDictionarySize;
    options.ext_flags = 0;  // no end marker: the header carries the size
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // Leaves room for data that does not compress: 1000 bytes get 5596. If the stream still does
    // not fit, the encoder fails and the result is empty.
    const std::size_t bound = size + size / 2 + 4096;
    std::vector<unsigned char> out(PackedGPUProgramHeaderSize + bound);
    std::size_t written = 0;
    const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, data, size, out.data() + PackedGPUProgramHeaderSize,
                                                   &written, bound);
    if (result != LZMA_OK || written > 0xFFFFFFFFu)
        return {};
    out.resize(PackedGPUProgramHeaderSize + written);
    WriteU32(out.data(), std::uint32_t(size));
    WriteU32(out.data() + 4, std::uint32_t(written));
    out[8] = std::uint8_t((PositionBits * 5 + LiteralPositionBits) * 9 + LiteralContextBits);
    WriteU32(out.data() + 9, PackedGPUProgramDictionarySize);
    out[13] = out[14] = out[15] = 0;
    return out;
}

std::uint32_t PackedGPUProgramUnpackedSize(const PackedGPUProgram& program)
{
    if (program.bytes == nullptr || program.length < PackedGPUProgramHeaderSize)
        return 0;
    return ReadU32(program.bytes);
}

void UnpackGPUProgram(const PackedGPUProgram& program, unsigned char*& slot)
{
    slot = nullptr;
    if (program.bytes == nullptr || program.length < PackedGPUProgramHeaderSize)
        return;
    const std::uint32_t unpacked = ReadU32(program.bytes);
    const std::uint64_t packed = ReadU32(program.bytes + 4);
    // The length check above keeps this subtraction from wrapping below zero.
    if (packed > program.length - PackedGPUProgramHeaderSize)
        return;
    lzma_options_lzma options;
    if (!ReadProperties(program.bytes + 8, options))
        return;
    // The decoder stops after exactly the unpacked size; an end marker there
    // is refused as the packer never writes one.
    options.ext_flags = 0;
    options.ext_size_low = unpacked;
    options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // An empty program gets one byte, so that a null slot means failure only.
    unsigned char* buffer = new (std::nothrow) unsigned char[unpacked == 0 ? 1 : unpacked];
    if (buffer == nullptr)
        return;
    std::size_t inPosition = 0;
    std::size_t outPosition = 0;
    const lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, program.bytes + PackedGPUProgramHeaderSize,
                                                   &inPosition, std::size_t(packed), buffer, &outPosition, unpacked);
    // The size check also refuses a stream that decodes without error but yields fewer bytes than
    // the header states.
    if (result != LZMA_OK || outPosition != unpacked) {
        delete[] buffer;
        return;
    }
    slot = buffer;
}
