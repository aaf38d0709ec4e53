#pragma once

class TiffDirectory;
class TiffIO;
class TiffTagEntry;

// Appends directories at the end of a stream: sub-directories first, each
// as its count, entries in ascending tag order, the next-directory field and
// then its out-of-line values, packed without padding.
class TiffDirectoryWriter {
public:
    explicit TiffDirectoryWriter(TiffIO* io);

    void writeDirectoryTree(TiffDirectory& directory);
    void writeDirectory(TiffDirectory& directory);
    void writeTagEntry(TiffDirectory& directory, TiffTagEntry& entry);

private:
    TiffIO* io;
};
