/*
 * Declares the codec for uncompressed data, whose overrides all lead to three shared routines
 * working on the raw-buffer fields inherited from TiffCodec.
 */
#pragma once

#include "core/tiff/TiffCodec.h"

// Compression 1: rows are the raw bytes of the strip.
class TiffCodecNone : public TiffCodec {
public:
    int decodeRow(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeRow(const uint8_t* buffer, int32_t n, uint16_t sample) override;
    int decodeStrip(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeStrip(const uint8_t* buffer, int32_t n, uint16_t sample) override;
    int decodeTile(uint8_t* buffer, int32_t n, uint16_t sample) override;
    int encodeTile(const uint8_t* buffer, int32_t n, uint16_t sample) override;
    bool seekCodec(int32_t rows) override;

    // Returns 1 or throws when the strip holds too few bytes.
    int dumpModeDecode(uint8_t* buffer, int32_t n);
    // Returns -1 when a flush fails. It needs the image attached by initCodec, as does
    // dumpModeSeek.
    int dumpModeEncode(const uint8_t* buffer, int32_t n);
    bool dumpModeSeek(int32_t rows);
};
