#pragma once
// Helpers of the request channel tests: a private runtime folder per test
// and an outside sender written from the documented protocol alone (open
// the object, lock bytes 0..8205, check the owner byte, wait for the
// pending byte to clear, write the request, set the pending byte).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "queue/ChannelRequest.h"
#include "queue/RequestChannel.h"

// Points XDG_RUNTIME_DIR at a fresh folder for the lifetime of the object
// and puts the previous value back afterwards.
class ScopedRuntimeDir {
public:
    ScopedRuntimeDir()
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld = old != nullptr;
        if (hadOld)
            previous = old;
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    }
    ~ScopedRuntimeDir()
    {
        if (hadOld)
            setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    QString path() const { return dir.path(); }
    std::string blockPath() const { return QFile::encodeName(dir.path() + QStringLiteral("/DOVRIN.SHARED_MEMORY")).toStdString(); }

private:
    QTemporaryDir dir;
    bool hadOld = false;
    std::string previous;
};

// The outcome of one send.
enum class SendResult { Sent, NoBlock, NoOwner, Busy };

class ChannelSender {
public:
    explicit ChannelSender(const std::string& path) : path(path) {}

    SendResult send(const ChannelRequest& request)
    {
        std::vector<uint8_t> bytes(ChannelRequest::Size, 0);
        request.toBytes(bytes.data());
        return sendBytes(bytes);
    }

    SendResult sendBytes(const std::vector<uint8_t>& bytes)
    {
        const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return SendResult::NoBlock;
        if (!lock(fd, F_WRLCK)) {
            close(fd);
            return SendResult::NoBlock;
        }
        uint8_t header[2] = {0, 0};
        SendResult result = SendResult::Sent;
        if (pread(fd, header, 2, 0) != 2 || header[0] == 0)
            result = SendResult::NoOwner;
        else if (header[1] != 0)
            result = SendResult::Busy;
        else {
            const uint8_t one = 1;
            if (pwrite(fd, bytes.data(), bytes.size(), 2) != ssize_t(bytes.size()) || pwrite(fd, &one, 1, 1) != 1)
                result = SendResult::NoBlock;
        }
        lock(fd, F_UNLCK);
        close(fd);
        return result;
    }

    // Byte 0 or 1 of the block, read under the lock; -1 when unreadable.
    int headerByte(int index) const
    {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return -1;
        uint8_t value = 0;
        const bool ok = lock(fd, F_RDLCK) && pread(fd, &value, 1, index) == 1;
        lock(fd, F_UNLCK);
        close(fd);
        return ok ? value : -1;
    }

private:
    static bool lock(int fd, short type)
    {
        struct flock l {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_start = 0;
        l.l_len = off_t(RequestChannel::BlockSize);
        return fcntl(fd, F_OFD_SETLKW, &l) == 0;
    }

    std::string path;
};
