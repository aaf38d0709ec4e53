/*
 * Filters PNG rows and deflates them in chunks on several threads, handing the sink one continuous
 * zlib stream. Run starts helpers and then joins in itself; each thread claims the next chunk
 * under the lock, compresses it unlocked and stores the piece. Only the calling thread has the
 * sink, so it writes the pieces in image order, combines their checksums and appends the total to
 * the last one. The first failure or a cancel stops the work, and Run waits for the helpers
 * because they use its local state.
 */
#include "core/imagefiles/PngParallelDeflate.h"

#include "core/imagefiles/PngRowFilter.h"
#include "core/threads/DVThread.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Dovrin {

namespace {

const size_t WindowBytes = 32768;
// Pieces in flight (compressed or being compressed, not yet written) per
// thread: enough that no thread waits on the writer, few enough that the
// whole compressed image never sits in memory.
const int64_t PiecesPerThread = 3;
// zlib counts input in 32-bit fields, so longer buffers are fed in parts of at most 1 GiB.
const size_t LargestFeed = size_t(1) << 30;

// `adler` and `length` describe the filtered bytes before compression, which is what the zlib
// checksum covers; 1 is the Adler-32 of no data.
struct Piece {
    std::vector<uint8_t> bytes;
    uint32_t adler = 1;
    uint64_t length = 0;
    bool ready = false;
};

// Ends a deflate stream however the compression is left.
struct StreamGuard {
    z_stream* stream;
    ~StreamGuard() { deflateEnd(stream); }
};

// The two bytes in front of a zlib stream with a 32 KB window, with the
// level hint zlib itself would write.
void ZlibHeader(int level, uint8_t* out) {
    const unsigned method = 0x78;
    const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (method << 8) | (hint << 6);
    // The 16-bit header must be a multiple of 31. Level 6 gives 0x7880, which leaves 3, so 28 is
    // added: 0x789C.
    header += 31 - header % 31;
    out[0] = uint8_t(header >> 8);
    out[1] = uint8_t(header & 0xFF);
}

}  // namespace

// The state of one Run, guarded by `lock`.
struct PngParallelDeflate::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Piece> pieces;
    int64_t next = 0;     // the next chunk to compress
    int64_t written = 0;  // chunks handed to the sink
    int64_t window = 1;
    bool stop = false;
    Result result = Done;
    uint32_t adler = 1;   // of the chunks written so far
};

struct PngParallelDeflate::Helper : DVThread {
    Helper(const PngParallelDeflate& owner, Shared& shared) : owner(owner), shared(shared) {}
    void run() override { owner.Work(shared, nullptr); }
    const PngParallelDeflate& owner;
    Shared& shared;
};

PngParallelDeflate::PngParallelDeflate(int64_t rows, int64_t rowBytes, int pixelBytes, int level, RowSource source,
                                       const std::atomic<bool>& cancel)
    : rows_(rows), rowBytes_(rowBytes), pixelBytes_(pixelBytes), level_(std::min(9, std::max(0, level))),
      source_(std::move(source)), cancel_(cancel) {
    // Each filtered row has one filter type byte in front. A row longer than a chunk still gets a
    // chunk of its own.
    const int64_t stride = rowBytes_ + 1;
    rowsPerChunk_ = std::max<int64_t>(1, ChunkBytes / stride);
    // Rounded up: 10 rows at 4 per chunk make 3 chunks, the last with 2 rows.
    chunkCount_ = rows_ > 0 ? (rows_ + rowsPerChunk_ - 1) / rowsPerChunk_ : 0;
}

PngParallelDeflate::Result PngParallelDeflate::Run(int threads, const Sink& sink) {
    if (rows_ <= 0 || rowBytes_ <= 0) return Failed;
    Shared shared;
    // The calling thread counts as one: 8 threads for 3 chunks start 2 helpers.
    const int64_t helpers = std::max<int64_t>(0, std::min<int64_t>(threads, chunkCount_) - 1);
    try {
        shared.pieces.resize(size_t(chunkCount_));
    } catch (const std::bad_alloc&) {
        return Failed;
    }
    shared.window = PiecesPerThread * (helpers + 1);
    std::vector<std::unique_ptr<Helper>> crew;
    for (int64_t i = 0; i < helpers; ++i) {
        try {
            crew.emplace_back(new Helper(*this, shared));
        } catch (const std::bad_alloc&) {
            break;
        }
        // A thread the system refuses leaves its share to the others.
        if (!crew.back()->Start()) crew.pop_back();
    }
    Work(shared, &sink);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.stop = true;
    }
    shared.changed.notify_all();
    for (auto& helper : crew) helper->Wait();
    if (shared.result == Done && cancel_.load()) return Cancelled;
    return shared.result;
}

void PngParallelDeflate::Work(Shared& s, const Sink* sink) const {
    std::unique_lock<std::mutex> hold(s.lock);
    // Called with the lock held. The first reason wins; later failures only wake the waiting
    // threads.
    const auto halt = [&](Result why) {
        if (!s.stop) {
            s.stop = true;
            s.result = why;
        }
        s.changed.notify_all();
    };
    for (;;) {
        if (s.stop) return;
        if (sink != nullptr && s.written == chunkCount_) return;
        if (sink != nullptr && s.pieces[size_t(s.written)].ready) {
            // Moved out so that the piece's memory is freed once it is written.
            Piece piece = std::move(s.pieces[size_t(s.written)]);
            s.pieces[size_t(s.written)] = Piece();
            const bool last = s.written + 1 == chunkCount_;
            s.adler = adler32_combine(s.adler, piece.adler, z_off_t(piece.length));
            const uint32_t adler = s.adler;
            // The sink runs unlocked, so the helpers can go on compressing during a slow write.
            hold.unlock();
            bool ok = !cancel_.load();
            if (ok && last) {
                try {
                    // The zlib trailer: the checksum of the whole stream, highest byte first.
                    for (int shift = 24; shift >= 0; shift -= 8) piece.bytes.push_back(uint8_t(adler >> shift));
                } catch (const std::bad_alloc&) {
                    ok = false;
                }
            }
            if (ok) ok = (*sink)(piece.bytes.data(), piece.bytes.size());
            hold.lock();
            if (!ok) return halt(cancel_.load() ? Cancelled : Failed);
            ++s.written;
            s.changed.notify_all();
            continue;
        }
        // If the next piece to write is unclaimed, this test passes and the writer compresses it
        // itself, so it never waits for a chunk nobody has taken.
        if (s.next < chunkCount_ && s.next < s.written + s.window) {
            const int64_t chunk = s.next++;
            hold.unlock();
            bool ok;
            try {
                ok = Compress(chunk, s) && !cancel_.load();
            } catch (...) {
                ok = false;
            }
            hold.lock();
            if (!ok) return halt(cancel_.load() ? Cancelled : Failed);
            s.changed.notify_all();
            continue;
        }
        // A helper is done once every chunk is claimed; the writer stays until all are written.
        if (sink == nullptr && s.next >= chunkCount_) return;
        s.changed.wait(hold);
    }
}

bool PngParallelDeflate::Compress(int64_t chunk, Shared& shared) const {
    const int64_t stride = rowBytes_ + 1;
    const int64_t first = chunk * rowsPerChunk_;
    const int64_t end = std::min(rows_, first + rowsPerChunk_);
    // The rows whose filtered bytes end just before this chunk prime the
    // compressor, as they would sit in its window in a single stream.
    const int64_t primeRows =
        level_ > 0 ? std::min<int64_t>(first, (int64_t(WindowBytes) + stride - 1) / stride) : 0;
    // With a stride of 3001 bytes, 11 rows (33011 bytes) cover the window. Level 0 finds no
    // matches and needs none.
    const int64_t from = first - primeRows;

    std::vector<uint8_t> filtered(size_t((end - from) * stride));
    std::vector<uint8_t> raw[2] = {std::vector<uint8_t>(size_t(rowBytes_)), std::vector<uint8_t>(size_t(rowBytes_))};
    PngRowFilter filter(size_t(rowBytes_), pixelBytes_, level_ > 0);
    const uint8_t* prior = nullptr;
    // Filtering needs the raw row above, even for the first priming row. The two raw buffers then
    // take turns as current and prior row.
    if (from > 0) {
        source_(from - 1, raw[0].data());
        prior = raw[0].data();
    }
    int current = 1;
    for (int64_t row = from; row < end; ++row) {
        if (cancel_.load()) return false;
        uint8_t* bytes = raw[current].data();
        // Called from several threads at once, and again for rows that prime the next chunk, so
        // the source must allow both.
        source_(row, bytes);
        filter.Filter(bytes, prior, filtered.data() + (row - from) * stride);
        prior = bytes;
        current ^= 1;
    }

    const uint8_t* input = filtered.data() + primeRows * stride;
    const size_t length = size_t((end - first) * stride);
    Piece piece;
    piece.length = length;
    piece.adler = 1;
    for (size_t done = 0; done < length;) {
        const size_t part = std::min(length - done, LargestFeed);
        piece.adler = uint32_t(adler32(piece.adler, input + done, uInt(part)));
        done += part;
    }

    z_stream z = {};
    // Negative window bits give raw deflate data without header or trailer; those are added once
    // for the whole stream.
    if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, level_ > 0 ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    StreamGuard guard{&z};
    if (primeRows > 0) {
        const size_t prime = std::min(WindowBytes, size_t(primeRows * stride));
        // Only the last 32768 bytes before the chunk count. They must equal what the previous
        // chunks encoded, since matches may refer back to them.
        if (deflateSetDictionary(&z, input - prime, uInt(prime)) != Z_OK) return false;
    }
    const size_t lead = chunk == 0 ? 2 : 0;
    const bool last = end == rows_;
    std::vector<uint8_t>& out = piece.bytes;
    out.resize(lead + size_t(deflateBound(&z, uLong(std::min(length, LargestFeed)))) + 64);
    if (lead > 0) ZlibHeader(level_, out.data());
    size_t used = lead;
    size_t fed = 0;
    for (;;) {
        if (z.avail_in == 0 && fed < length) {
            const size_t part = std::min(length - fed, LargestFeed);
            z.next_in = const_cast<Bytef*>(input + fed);
            z.avail_in = uInt(part);
            fed += part;
        }
        if (used == out.size()) out.resize(out.size() + out.size() / 2 + 64);
        z.next_out = out.data() + used;
        z.avail_out = uInt(std::min<size_t>(out.size() - used, UINT_MAX));
        // A full flush ends the piece on a byte boundary without closing the stream, so the next
        // piece can follow directly. Only the last chunk writes the final block.
        const int flush = fed < length ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        const uInt room = z.avail_out;
        const int status = deflate(&z, flush);
        used += room - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        // Room left over means the flush is complete; a full buffer means more may be pending, so
        // the loop grows it and calls again.
        if (flush == Z_FULL_FLUSH && z.avail_out > 0) break;
    }
    out.resize(used);
    piece.ready = true;
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.pieces[size_t(chunk)] = std::move(piece);
    return true;
}

}  // namespace Dovrin
