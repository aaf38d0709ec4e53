#pragma once

#include "core/tiff/TiffCodec.h"

#include <cstdint>
#include <memory>

class TiffDirectory;
class TiffIO;

// Reads the pixels of one directory through the codec its Compression tag
// names: strips are located through StripOffsets and StripByteCounts, read
// whole into the codec's raw buffer and decoded a row at a time.
class TiffImage {
public:
    TiffImage(TiffDirectory* directory, TiffIO* io, bool tiled);
    virtual ~TiffImage();
    TiffImage(const TiffImage&) = delete;
    TiffImage& operator=(const TiffImage&) = delete;

    // Bytes of one scanline (strip image) or one tile (tile image).
    virtual int32_t computeUnitSize() = 0;
    int32_t getUnitSize() const;

    // Counts the strips and makes the codec; raises for an unsupported
    // compression.
    void initImage();

    // Decodes one row of one sample plane into buffer, which holds
    // unitSize bytes. 1 on success, -1 on failure; malformed data raises.
    int readScanline(void* buffer, uint32_t row, uint16_t sample = 0);

    bool checkRead(bool tiles) const;
    bool seekRow(uint32_t row, uint16_t sample);
    bool fillStrip(uint32_t strip);
    int32_t readRawStrip(uint32_t strip, uint8_t* buffer, int32_t n);
    bool startStrip(uint32_t strip);
    void setupReadBuffer(uint8_t* buffer, int32_t size);

    // Writing: sends the codec's gathered bytes to the current strip.
    bool flushData();
    bool appendToStrip(uint32_t strip, const uint8_t* data, int32_t n);

    TiffDirectory* directory;
    TiffIO* io;
    std::unique_ptr<TiffCodec> codec;
    uint32_t stripsPerImage;
    uint32_t stripCount;
    uint8_t codecReady;
    uint8_t postEncodePending;
    uint8_t isTiled;
    int32_t unitSize;
    int32_t currentStrip;
    int32_t currentTile;

protected:
    // Whether strip bytes must be bit-reversed: FillOrder shares no bit
    // with the stream's native fill order and reversal is not switched off.
    bool needsBitReverse() const;
    uint32_t offsetsTag() const;
    uint32_t countsTag() const;
};
