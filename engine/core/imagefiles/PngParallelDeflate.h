#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Dovrin {

// The image data of a PNG file (filtered rows, one zlib stream) compressed
// on several threads. The rows are cut into chunks of about ChunkBytes;
// each chunk is filtered and deflated on its own with a raw stream primed
// with the last 32 KB before it, ends with a full flush (the last with the
// end of the stream), and the pieces follow one another behind one zlib
// header, closed by the Adler-32 of all filtered bytes combined from the
// chunks' own. A decoder sees one ordinary stream; the file stays a
// standard PNG and decodes to the same pixels as a single-stream one.
//
// Chunks are handed to the sink in order, by the calling thread, while the
// other threads compress the next ones; at most a few chunks per thread
// wait in memory.
class PngParallelDeflate {
public:
    static constexpr int64_t ChunkBytes = 256 * 1024;

    enum Result { Done, Failed, Cancelled };

    // Fills the unfiltered bytes of one row (rowBytes of them). Called from
    // any of the threads, for any row, possibly more than once for a row.
    using RowSource = std::function<void(int64_t row, uint8_t* out)>;
    // Takes the next piece of the zlib stream; false stops with Failed.
    using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

    // `level` 0..9 (0 stores); `pixelBytes` the bytes of one whole pixel.
    PngParallelDeflate(int64_t rows, int64_t rowBytes, int pixelBytes, int level, RowSource source,
                       const std::atomic<bool>& cancel);

    // Runs with `threads` threads, the caller included (1 compresses on the
    // calling thread alone). Cancelled as soon as the flag is seen, between
    // rows; nothing more reaches the sink then.
    Result Run(int threads, const Sink& sink);

private:
    struct Shared;
    struct Helper;
    bool Compress(int64_t chunk, Shared& shared) const;
    void Work(Shared& shared, const Sink* sink) const;

    int64_t rows_;
    int64_t rowBytes_;
    int pixelBytes_;
    int level_;
    RowSource source_;
    const std::atomic<bool>& cancel_;
    int64_t rowsPerChunk_;
    int64_t chunkCount_;
};

}  // namespace Dovrin
