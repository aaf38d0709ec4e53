#pragma once

#include "core/tiff/TiffCodec.h"

// Compression 32773, the TIFF 6.0 PackBits run-length scheme. Rows can only
// be decoded in order from the start of a strip.
class TiffCodecPackBits : public TiffCodec {
public:
    bool preEncode() override;
    int decodeRow(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeRow(const uint8_t* buffer, int32_t n, uint16_t sample) override;
    int decodeStrip(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeStrip(const uint8_t* buffer, int32_t n, uint16_t sample) override;
    int decodeTile(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeTile(const uint8_t* buffer, int32_t n, uint16_t sample) override;

    int packBitsDecode(uint8_t* buffer, int32_t n);
    int packBitsEncode(const uint8_t* buffer, int32_t n);

    int32_t rowSize = 0;

private:
    int encodeChunks(const uint8_t* buffer, int32_t n);
};
