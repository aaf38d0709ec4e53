#pragma once
// One request taken from the request channel: four UTF-16 path fields of
// 2050 bytes each (at most 1024 code units and a terminating zero, in the
// machine's byte order; a field without a zero among its first 1025 units
// reads as empty) and four flag bytes. `refusal` checks what an outside
// process asks for before anything is set up or written.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "tasks/InitTaskParams.h"

struct ChannelRequest {
    static constexpr size_t FieldBytes = 2050;
    static constexpr size_t MaxUnits = 1024;
    static constexpr size_t InputOffset = 0;
    static constexpr size_t OutputOffset = 2050;
    static constexpr size_t ProfileOffset = 4100;
    static constexpr size_t PresetOffset = 6150;
    static constexpr size_t ZediRereVazaOffset = 8200;
    static constexpr size_t AutoProfileOffset = 8201;
    static constexpr size_t AutoMatchOffset = 8202;
    static constexpr size_t SmartProfileOffset = 8203;
    static constexpr size_t Size = 8204;

    QString inputPath;
    QString outputFileName;
    QString profileFile;
    QString presetFile;
    bool zediRereVaza = false;
    bool autoProfile = false;
    bool autoMatch = false;
    bool smartProfile = false;

    // Reads a request from `size` bytes; a short buffer reads as an empty
    // request.
    static ChannelRequest FromBytes(const uint8_t* bytes, size_t size);
    // Reads one path field of FieldBytes bytes.
    static QString ReadField(const uint8_t* field);
    // Writes a request as a sender would (for tests and tools); a path longer
    // than MaxUnits fills its field without a terminator.
    void toBytes(uint8_t* bytes) const;

    // The task settings the request asks for; everything it leaves open is
    // 255 (the options' task defaults).
    InitTaskParams initTaskParams() const;

    // Empty when the request may be queued, else why it is refused: the
    // input must be an absolute path to an existing regular image file
    // (TIFF, JPEG, PNG); a profile or preset empty or an absolute path to
    // an existing regular ".dnp" or ".dfp" file; an output empty or an
    // absolute path with an image extension in an existing folder, naming
    // neither the input nor the source of a task (by file identity) nor,
    // unless `allowOverwriting`, any other existing file.
    QString refusal(bool allowOverwriting) const;
};
