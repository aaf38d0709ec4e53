#include "queue/RequestChannel.h"

#include <QThread>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>  // shm_open
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const ObjectName = "DOVRIN.SHARED_MEMORY";

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

RequestChannel::Location RequestChannel::DefaultLocation()
{
    Location location;
    // The runtime folder counts only when it is what it should be: a
    // folder of this user that nobody else may write to.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 022) == 0) {
        std::string folder(runtime);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder == "/")
            folder.clear();
        location.name = folder + "/" + ObjectName;
    } else {
        location.sharedMemory = true;
        location.name = std::string("/") + ObjectName + "." + std::to_string(unsigned(geteuid()));
    }
    return location;
}

RequestChannel::RequestChannel() : RequestChannel(DefaultLocation()) {}

RequestChannel::RequestChannel(const Location& location) : where(location)
{
    openBlock();
}

RequestChannel::~RequestChannel()
{
    if (fd < 0)
        return;
    if (lockAccess(true)) {
        // Another process of the user may have cut, grown or replaced the
        // block meanwhile: only an intact block gets its owner byte cleared
        // (and a damaged one is left for its next user to judge).
        if (owner && blockIntact())
            writeByte(0, 0);
        // Every attached instance holds a read lock on the presence byte:
        // getting it for writing means this is the last one, so the object
        // goes. The access lock keeps new instances from attaching meanwhile;
        // one that opened the path already notices the removal and starts
        // afresh.
        if (tryLock(PresenceByte, 1, F_WRLCK) && namesSameObject(fd))
            removeObject();
    }
    // Closing the only descriptor drops every lock of this instance,
    // the ownership with it.
    closeBlock();
}

bool RequestChannel::blockIntact() const
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(BlockSize) && st.st_nlink > 0;
}

bool RequestChannel::readBytes(off_t offset, void* bytes, size_t count) const
{
    auto* at = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = pread(fd, at, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}

bool RequestChannel::writeByte(off_t offset, uint8_t value)
{
    for (;;) {
        const ssize_t n = pwrite(fd, &value, 1, offset);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

void RequestChannel::removeObject() const
{
    if (where.sharedMemory)
        shm_unlink(where.name.c_str());
    else
        unlink(where.name.c_str());
}

int RequestChannel::createExclusive() const
{
    if (where.sharedMemory)
        return shm_open(where.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return open(where.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}

int RequestChannel::openExisting() const
{
    // Non-blocking, so that a FIFO planted at the name cannot hold the
    // start-up; the type check refuses it afterwards.
    if (where.sharedMemory)
        return shm_open(where.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
    return open(where.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

bool RequestChannel::namesSameObject(int fdToCheck) const
{
    struct stat mine {}, named {};
    if (fstat(fdToCheck, &mine) != 0)
        return false;
    if (where.sharedMemory) {
        const int other = shm_open(where.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
        if (other < 0)
            return false;
        const bool ok = fstat(other, &named) == 0;
        close(other);
        if (!ok)
            return false;
    } else if (lstat(where.name.c_str(), &named) != 0) {
        return false;
    }
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

bool RequestChannel::checkObject(int fdToCheck, bool allowEmpty, bool& empty)
{
    empty = false;
    struct stat st {};
    if (fstat(fdToCheck, &st) != 0) {
        goInert(QStringLiteral("cannot read the status of %1: %2").arg(QString::fromStdString(where.name), ErrnoText(errno)));
        return false;
    }
    const QString name = QString::fromStdString(where.name);
    if (!S_ISREG(st.st_mode)) {
        goInert(QStringLiteral("%1 is not a regular file").arg(name));
        return false;
    }
    if (st.st_uid != geteuid()) {
        goInert(QStringLiteral("%1 belongs to another user (uid %2)").arg(name).arg(qulonglong(st.st_uid)));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        goInert(QStringLiteral("%1 is open to other users (mode %2)").arg(name).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return false;
    }
    if (st.st_size == 0 && allowEmpty) {
        empty = true;
        return true;
    }
    if (st.st_size != off_t(BlockSize)) {
        goInert(QStringLiteral("%1 is %2 bytes long instead of %3").arg(name).arg(qlonglong(st.st_size)).arg(BlockSize));
        return false;
    }
    return true;
}

bool RequestChannel::tryLock(off_t start, off_t length, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool RequestChannel::lockAccess(bool waitBounded)
{
    // A sender holds the lock only while it writes a request; a stuck one
    // must not freeze the program, so the wait is bounded (about 2 s) and a
    // poll does not wait at all.
    const int rounds = waitBounded ? 400 : 1;
    for (int i = 0; i < rounds; ++i) {
        if (tryLock(0, off_t(BlockSize), F_WRLCK))
            return true;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        if (i + 1 < rounds)
            QThread::msleep(5);
    }
    return false;
}

void RequestChannel::unlockAccess()
{
    tryLock(0, off_t(BlockSize), F_UNLCK);
}

bool RequestChannel::openBlock()
{
    // A creator needs a moment between making the object and giving it its
    // size under the lock; an attacher that sees it empty waits (~1 s in
    // all) before it calls the size wrong. An object removed by the last
    // leaving instance between opening and locking is opened afresh.
    for (int attempt = 0; attempt < 50; ++attempt) {
        bool made = true;
        fd = createExclusive();
        if (fd < 0) {
            if (errno != EEXIST) {
                goInert(QStringLiteral("cannot create %1: %2").arg(QString::fromStdString(where.name), ErrnoText(errno)));
                return false;
            }
            made = false;
            fd = openExisting();
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;
                goInert(QStringLiteral("cannot open %1: %2").arg(QString::fromStdString(where.name), ErrnoText(errno)));
                return false;
            }
        }
        // Refuse a foreign object before waiting on its lock.
        bool empty = false;
        if (!made && !checkObject(fd, true, empty))
            return false;
        const bool locked = lockAccess(true);
        if (made) {
            // The mode is exact whatever the umask; the size makes the
            // object usable for others, who wait for the lock meanwhile.
            if (!locked || fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(BlockSize)) != 0) {
                const int code = errno;
                removeObject();
                goInert(QStringLiteral("cannot set up %1: %2").arg(QString::fromStdString(where.name), ErrnoText(code)));
                return false;
            }
        } else if (!locked) {
            goInert(QStringLiteral("cannot lock %1: %2").arg(QString::fromStdString(where.name), ErrnoText(errno)));
            return false;
        } else if (!checkObject(fd, true, empty)) {
            return false;
        }
        if (empty || !namesSameObject(fd)) {
            close(fd);
            fd = -1;
            QThread::msleep(20);
            continue;
        }
        if (!tryLock(PresenceByte, 1, F_RDLCK)) {
            goInert(QStringLiteral("cannot lock %1: %2").arg(QString::fromStdString(where.name), ErrnoText(errno)));
            return false;
        }
        created = made;
        if (made)
            writeByte(1, 0);
        if (tryLock(OwnershipByte, 1, F_WRLCK)) {
            owner = true;
            writeByte(0, 1);
        }
        unlockAccess();
        return true;
    }
    goInert(QStringLiteral("%1 stays empty: it is not a request block").arg(QString::fromStdString(where.name)));
    return false;
}

bool RequestChannel::poll(Request& out)
{
    if (fd < 0 || !lockAccess(false))
        return false;
    // Other processes of the user can cut, grow or replace the block at any
    // time (they need not take the lock for that): it is examined under the
    // lock before every access, and read and written through the
    // descriptor, never a mapping, so a change between the check and the
    // access costs a request, never the program.
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size != off_t(BlockSize)) {
        goInert(QStringLiteral("%1 changed its size").arg(QString::fromStdString(where.name)));
        return false;
    }
    if (st.st_nlink == 0 || !namesSameObject(fd)) {
        // Removed or replaced from under us (by hand, say): senders reach
        // only the object at the name now, so attach that one (or make it).
        closeBlock();
        owner = false;
        openBlock();
        return false;
    }
    if (!owner && tryLock(OwnershipByte, 1, F_WRLCK))
        owner = true;
    bool taken = false;
    uint8_t header[2] = {0, 0};
    if (owner && readBytes(0, header, 2)) {
        if (header[0] == 0)
            writeByte(0, 1);
        if (header[1] != 0) {
            // A request cut short under us is no request: it stays pending
            // for a check of the size at the next poll.
            taken = readBytes(2, out.data(), RequestSize) && writeByte(1, 0);
        }
    }
    unlockAccess();
    return taken;
}

void RequestChannel::goInert(const QString& reason)
{
    closeBlock();
    owner = false;
    if (why.isEmpty()) {
        why = reason;
        qWarning("Request channel off: %s", qPrintable(reason));
    }
}

void RequestChannel::closeBlock()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
