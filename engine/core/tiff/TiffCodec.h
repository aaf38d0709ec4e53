#pragma once

#include <cstdint>

class TiffDirectory;
class TiffImage;
class TiffIO;

// Decodes and encodes the strips of one image. The raw strip buffer lives
// here; the image fills it a strip at a time and the codec decodes rows out
// of it, or gathers encoded bytes in it and flushes them to the strip.
class TiffCodec {
public:
    TiffCodec();
    virtual ~TiffCodec();
    TiffCodec(const TiffCodec&) = delete;
    TiffCodec& operator=(const TiffCodec&) = delete;

    // Attaches the three once; later calls keep the first.
    virtual bool initCodec(TiffDirectory* directory, TiffIO* io, TiffImage* image);
    virtual bool setupDecode();
    virtual bool setupEncode();
    virtual bool preDecode(uint16_t sample);
    virtual bool preEncode();
    virtual bool postEncode();
    // Brings 16- and 32-bit samples of a byte-swapped stream to host order.
    virtual void postDecode(uint8_t* buffer, int32_t n);
    // 1 on success, -1 on failure; malformed data raises a TiffError.
    virtual int decodeRow(uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual int encodeRow(const uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual int decodeStrip(uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual int encodeStrip(const uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual int decodeTile(uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual int encodeTile(const uint8_t* buffer, int32_t n, uint16_t sample) = 0;
    virtual void closeCodec();
    // Skips rows forward within the current strip. The base refuses.
    virtual bool seekCodec(int32_t rows);
    virtual void cleanupCodec();
    virtual uint32_t defaultStripSize(int32_t requested);
    virtual void defaultTileSize(int32_t& width, int32_t& height);

    // Frees the raw buffer when the library allocated it.
    void freeRawData();
    // Makes sure there is a raw buffer to gather encoded bytes in.
    void ensureWriteBuffer();

    TiffDirectory* directory;
    TiffIO* io;
    TiffImage* image;
    int32_t row;
    uint8_t* rawData;
    int32_t rawDataSize;
    uint8_t* rawCurrent;
    int32_t rawCount;
    // Whether rawData is ours to free. Kept per codec, since the stream's
    // OwnsRawBuffer bit is shared by every image of the stream.
    bool ownsRawData;
};
