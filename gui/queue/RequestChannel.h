#pragma once
// The receiving end of the request channel: a per-user shared block through
// which other processes of the same user hand one image at a time to a
// running Dovrin. Every instance creates or attaches the block; one of them,
// the owner, takes the requests; when the owner ends (or dies), the next poll
// of another instance takes the ownership over.
//
// The block is a file "$XDG_RUNTIME_DIR/DOVRIN.SHARED_MEMORY" or, when
// XDG_RUNTIME_DIR is not an absolute path to a folder of this user closed to
// others' writing, the POSIX shared memory object
// "/DOVRIN.SHARED_MEMORY.<uid>". It is created exclusively with mode 0600 and
// attached only when it is a regular file of this user, without group or
// other permission bits, exactly BlockSize bytes long; otherwise the channel
// stays inert. Any process of the user may still cut, grow or replace it
// later: before every access the block is checked again under the lock (a
// changed size stops the channel, a replaced block is attached afresh), and
// it is read and written through its descriptor, never mapped, so a change
// that slips between the check and the access cannot fault the program (its
// shut-down, which saves the settings and the profile cache, included).
// Layout:
//   byte 0      owner present (1 while an instance owns the channel)
//   byte 1      request pending (set by a sender, cleared by the owner)
//   bytes 2...  the request (RequestSize bytes, see ChannelRequest)
// Locks (open-file-description fcntl locks, F_OFD_*):
//   bytes 0..8205  access: every read or write of the block, by any party,
//                  holds a write lock on exactly this range;
//   byte  8206     ownership: held by the owner for its whole life, so a dead
//                  owner's lock goes with it and another instance takes over;
//   byte  8207     presence: a read lock held by every attached instance; the
//                  last one to leave removes the object.
// Both lock bytes lie past the end of the block; senders must lock exactly
// bytes 0..8205 (never "to the end of the file").

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class RequestChannel {
public:
    static constexpr size_t BlockSize = 8206;
    static constexpr size_t RequestSize = 8204;
    static constexpr off_t OwnershipByte = 8206;
    static constexpr off_t PresenceByte = 8207;
    using Request = std::array<uint8_t, RequestSize>;

    // Where the block lives: a file path, or a shared memory object name.
    struct Location {
        bool sharedMemory = false;
        std::string name;
    };
    // The location for this user from the environment.
    static Location DefaultLocation();

    // Creates or attaches the block at the default location.
    RequestChannel();
    explicit RequestChannel(const Location& location);
    ~RequestChannel();
    RequestChannel(const RequestChannel&) = delete;
    RequestChannel& operator=(const RequestChannel&) = delete;

    // One poll: takes the ownership when no live owner holds it, keeps the
    // owner byte set, and as owner takes a pending request (true, `out`
    // filled, the pending byte cleared). Never blocks on a busy lock: the
    // poll is skipped and the request stays for the next one.
    bool poll(Request& out);

    bool isActive() const { return fd >= 0; }
    bool isOwner() const { return owner; }
    // True when this instance created the block.
    bool createdBlock() const { return created; }
    const Location& location() const { return where; }
    // Why the channel is inert (empty while it works).
    const QString& problem() const { return why; }

private:
    bool openBlock();
    int openExisting() const;
    int createExclusive() const;
    void removeObject() const;
    bool namesSameObject(int fdToCheck) const;
    bool checkObject(int fdToCheck, bool allowEmpty, bool& empty);
    bool lockAccess(bool waitBounded);
    void unlockAccess();
    bool tryLock(off_t start, off_t length, short type);
    // The block as it must be before any access: a regular file of
    // BlockSize bytes that still has a name.
    bool blockIntact() const;
    // Reads and writes go through the descriptor: a block cut short by
    // another process gives a short read, never a fault.
    bool readBytes(off_t offset, void* bytes, size_t count) const;
    bool writeByte(off_t offset, uint8_t value);
    void goInert(const QString& reason);
    void closeBlock();

    Location where;
    int fd = -1;
    bool owner = false;
    bool created = false;
    QString why;
};
