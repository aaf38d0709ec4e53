#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A GPU program as the executables carry it: LZMA-packed behind a 16-byte
// header, all integers little-endian:
//   0  u32  unpacked size
//   4  u32  packed size: bytes of the stream at offset 16
//   8  5    LZMA properties: (pb x 5 + lp) x 9 + lc, then the u32 dictionary size
//   13 3    zero
//   16      the raw LZMA stream, without a file header or an end marker; it
//           ends when it has produced the unpacked size
// The build packs every program with lc 3, lp 0, pb 2 (0x5D) and a 4 MiB
// dictionary; the unpacker takes the properties from the header.
struct PackedGPUProgram {
    const unsigned char* bytes;
    std::size_t length;  // bytes of the whole packed form, header included
};

constexpr std::size_t PackedGPUProgramHeaderSize = 16;
constexpr std::uint32_t PackedGPUProgramDictionarySize = 0x00400000;

// Packs a program in the format above; empty when liblzma refuses or the
// program is 4 GiB or larger.
std::vector<unsigned char> PackGPUProgram(const unsigned char* data, std::size_t size);

// The unpacked size of a packed program; 0 when its header is incomplete.
std::uint32_t PackedGPUProgramUnpackedSize(const PackedGPUProgram& program);

// Unpacks a program into a new buffer of exactly its unpacked size and stores
// it in `slot` (the caller frees it with delete[]). A stream that the decoder
// rejects or that ends early, a header that claims more than the program
// holds, or a buffer that cannot be had leaves `slot` null and nothing
// allocated. Nothing is logged; callers hold their cache's lock.
void UnpackGPUProgram(const PackedGPUProgram& program, unsigned char*& slot);
