/*
 * Checks the checksum, byte-order and file-name helpers and the in-memory stream MemFile, from
 * buffer growth and seeking to scrambled data and whole-file loading and saving. Streams take
 * their buffers from a counting allocator, so a block not given back shows as a nonzero count.
 * Disk tests work inside a temporary folder that is removed when its owner object ends. Saves that
 * need a size limit or lower rights run in a forked child, whose exit status brings the result
 * code back, so the test process keeps its own limits and identity.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/FileNameExtension.h"
#include "core/memory/BaseAllocator.h"
#include "core/streams/ByteOrder.h"
#include "core/streams/Checksum.h"
#include "core/streams/MemFile.h"

namespace {

// Hands out plain heap blocks and counts them, so tests see every buffer
// the stream takes and gives back.
class CountingAllocator : public BaseAllocator {
public:
    void* Allocate(int64_t size, uint32_t tag) override
    {
        lastTag = tag;
        ++live;
        return std::malloc(size_t(size));
    }
    void Free(void* block) override
    {
        --live;
        std::free(block);
    }
    // Every call counts, so this returns to zero only when each Allocate has been matched by one
    // Free.
    int live = 0;
    uint32_t lastTag = 0;
};

class TempDir {
public:
    // Makes a new private folder; path stays empty when that fails, so tests check it before use.
    // An unset or empty TMPDIR falls back to /tmp.
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/core_memfile.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr)
            path = buf.data();
    }
    ~TempDir()
    {
        if (!path.empty()) {
            // A test may have ended with the folder still read-only, in which case an ordinary
            // user could not remove the files inside.
            chmod(path.c_str(), 0700);
            const std::string cmd = "rm -rf '" + path + "'";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", path.c_str());
        }
    }
    std::string path;
};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void Put(MemFile& f, const std::string& s)
{
    f.Write(s.data(), int64_t(s.size()));
}

std::string Bytes(const MemFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.Data()), size_t(f.Size()));
}

} // namespace

// Pins exact values. A null pointer with length 0 counts as empty data and a null string as an
// empty one, and the two functions give different values for the same text.
TEST(Checksum, KnownValues)
{
    EXPECT_EQ(ComputeChecksum("", 0), 0xB886344Du);
    EXPECT_EQ(ComputeChecksum(nullptr, 0), 0xB886344Du);
    EXPECT_EQ(ComputeChecksum("abc", 3), 0x2C8B2D7Eu);
    EXPECT_EQ(StringChecksum("abc"), 0xEDBD8305u);
    EXPECT_EQ(StringChecksum(""), 0x00B7BEE9u);
    EXPECT_EQ(StringChecksum(nullptr), 0x00B7BEE9u);
}

TEST(Checksum, WholeGroupsDependOnEveryByteAndNotOnAlignment)
{
    // 19 bytes: two 8-byte groups and a tail of 3.
    std::vector<uint8_t> buf(64);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = uint8_t(i * 37 + 11);
    const uint32_t base = ComputeChecksum(buf.data() + 8, 19);
    std::vector<uint8_t> shifted(buf.begin() + 8, buf.begin() + 27);
    std::vector<uint8_t> odd(1 + shifted.size());
    std::memcpy(odd.data() + 1, shifted.data(), shifted.size());
    EXPECT_EQ(ComputeChecksum(odd.data() + 1, 19), base);
    for (size_t i = 0; i < shifted.size(); ++i) {
        std::vector<uint8_t> changed = shifted;
        // Flipping just the lowest bit of one byte has to change the result, in the groups (bytes
        // 0 to 15) and in the tail (16 to 18) alike.
        changed[i] ^= 0x01;
        EXPECT_NE(ComputeChecksum(changed.data(), 19), base) << "byte " << i;
    }
}

// The expected capacities run 0, 16, 48, 112, 240, each twice the last plus 16. A request takes
// the first step that is large enough: 20 gives 48, 49 gives 112, and 240 gives exactly 240.
TEST(MemFile, CapacityFollowsTheGrowthSequenceAndKeepsContent)
{
    CountingAllocator alloc;
    {
        MemFile f(20, &alloc);
        EXPECT_EQ(f.Capacity(), 48);
        EXPECT_EQ(alloc.lastTag, 0x546DF022u);
        std::string bytes;
        for (int i = 0; i < 49; ++i)
            bytes.push_back(char('A' + i % 26));
        Put(f, bytes);
        EXPECT_EQ(f.Capacity(), 112);
        EXPECT_EQ(f.Size(), 49);
        EXPECT_EQ(Bytes(f), bytes);
        EXPECT_EQ(alloc.live, 1);

        MemFile empty(&alloc);
        EXPECT_EQ(empty.Capacity(), 0);
        EXPECT_EQ(empty.Data(), nullptr);
        empty.Reserve(1);
        EXPECT_EQ(empty.Capacity(), 16);
        empty.Reserve(17);
        EXPECT_EQ(empty.Capacity(), 48);
        empty.Reserve(240);
        EXPECT_EQ(empty.Capacity(), 240);
    }
    EXPECT_EQ(alloc.live, 0);
}

TEST(MemFile, ReadPastTheEndFailsAndConsumesNothing)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, "abc");
    f.Seek(0, false);
    char out[8] = {};
    // A read is all or nothing: four bytes are asked for and three are there, so it fails and the
    // position stays 0. A negative length fails too, while zero succeeds.
    EXPECT_FALSE(f.Read(out, 4));
    EXPECT_EQ(f.Position(), 0);
    EXPECT_FALSE(f.Read(out, -1));
    EXPECT_TRUE(f.Read(out, 0));
    EXPECT_TRUE(f.Read(out, 3));
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_FALSE(f.Read(out, 1));
    EXPECT_EQ(f.Position(), 3);
}

TEST(MemFile, SeekBeyondTheEndGrowsWithZerosAndTruncateCuts)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, "abcdef");
    f.Seek(-5, false);
    EXPECT_EQ(f.Position(), 0);
    // Without truncation, seeking past the end extends the 6 bytes to 10, and the four new ones
    // must be zero. The later seek to 2 with true cuts the stream there instead.
    f.Seek(10, false);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(Bytes(f), std::string("abcdef\0\0\0\0", 10));
    f.Seek(2, true);
    EXPECT_EQ(f.Size(), 2);
    EXPECT_EQ(Bytes(f), "ab");
}

TEST(MemFile, ChecksumTrailerOfAbcIsExactAndEveryFlippedByteFails)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, "abc");
    f.AppendChecksum();
    ASSERT_EQ(f.Size(), 7);
    // The trailer is the checksum of abc, 0x2C8B2D7E, stored lowest byte first: 7E 2D 8B 2C.
    EXPECT_EQ(Bytes(f), std::string("abc\x7E\x2D\x8B\x2C", 7));
    // Verification starts with the position at the trailer and covers the bytes before it; on
    // success the position ends after the trailer.
    f.Seek(3, false);
    EXPECT_TRUE(f.VerifyChecksum());
    EXPECT_EQ(f.Position(), 7);

    // Bytes 0 to 2 are data and 3 to 6 the trailer. The second XOR restores each byte, so only one
    // is wrong at a time, and each check needs a new seek to the trailer.
    for (int i = 0; i < 7; ++i) {
        f.Data()[i] ^= 0x20;
        f.Seek(3, false);
        EXPECT_FALSE(f.VerifyChecksum()) << "flipped byte " << i;
        f.Data()[i] ^= 0x20;
    }

    MemFile three(&alloc);
    Put(three, "abc");
    three.Seek(0, false);
    EXPECT_FALSE(three.VerifyChecksum());
    MemFile none(&alloc);
    EXPECT_FALSE(none.VerifyChecksum());
    none.AppendChecksum();
    EXPECT_EQ(none.Size(), 0);
}

TEST(MemFile, ScramblingRoundTripsWithItsKeyOnly)
{
    CountingAllocator alloc;
    std::string plain;
    // 300 steps of 7 modulo 256 pass through every byte value, since 7 is odd.
    for (int i = 0; i < 300; ++i)
        plain.push_back(char(i * 7));

    MemFile clear(&alloc);
    // Key 0 must store the data unchanged.
    clear.WriteScrambled(plain.data(), int64_t(plain.size()), 0);
    EXPECT_EQ(Bytes(clear), plain);

    MemFile f(&alloc);
    Put(f, "hdr");
    f.WriteScrambled(plain.data(), int64_t(plain.size()), 0xA7);
    ASSERT_EQ(f.Size(), int64_t(3 + plain.size()));
    EXPECT_EQ(Bytes(f).substr(0, 3), "hdr");
    EXPECT_NE(Bytes(f).substr(3), plain);

    std::string back(plain.size(), '\0');
    f.Seek(3, false);
    ASSERT_TRUE(f.ReadScrambled(&back[0], int64_t(back.size()), 0xA7));
    EXPECT_EQ(back, plain);
    f.Seek(3, false);
    // A wrong key is no read error: the call succeeds and yields other bytes, so the return value
    // says nothing about the key.
    ASSERT_TRUE(f.ReadScrambled(&back[0], int64_t(back.size()), 0xA8));
    EXPECT_NE(back, plain);
    EXPECT_FALSE(f.ReadScrambled(&back[0], 1, 0xA7));
}

TEST(MemFile, ReadCStringStopsAtNulOrFails)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    f.Write("ab\0cd", 5);
    f.Seek(0, false);
    // The x fill shows that the terminator at index 2 was written by the call.
    char buf[8] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(f.ReadCString(buf, 8));
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(f.Position(), 3);
    EXPECT_FALSE(f.ReadCString(buf, 8));  // "cd" ends without a NUL
    f.Seek(0, false);
    EXPECT_FALSE(f.ReadCString(buf, 2));  // no room for the NUL
}

TEST(ByteHelpers, ExtensionsAndByteOrder)
{
    // The extension is what follows the last dot, with no regard to slashes, so folder.v2/photo
    // gives v2/photo. Without a dot the result points at the name's own terminator, here p + 5.
    struct Case {
        const char* path;
        const char* extension;
    } cases[] = {{"photo.TIF", "TIF"}, {"folder.v2/photo", "v2/photo"}, {"photo", ""}, {"a.b.jpeg", "jpeg"}};
    for (const Case& c : cases)
        EXPECT_STREQ(FileNameExtension(c.path), c.extension) << c.path;
    const char* p = "photo";
    EXPECT_EQ(FileNameExtension(p), p + 5);

    uint8_t b[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The count is in words, so 2 swaps bytes 1 to 8; bytes 0 and 9 to 11 must not change.
    SwapBytes32(b + 1, 2);  // unaligned on purpose
    const uint8_t want32[12] = {1, 5, 4, 3, 2, 9, 8, 7, 6, 10, 11, 12};
    EXPECT_EQ(0, std::memcmp(b, want32, 12));
    uint8_t c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes64(c, 1);
    const uint8_t want64[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(c, want64, 8));
    EXPECT_EQ(LittleEndian32(0x11223344u), 0x11223344u);
}

TEST(MemFileLoad, ReadsRegularFilesWhole)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    CountingAllocator alloc;
    const std::string path = dir.path + "/data.bin";
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(char(i));
    WriteFile(path, bytes);

    MemFile f(&alloc);
    Put(f, "old");
    ASSERT_TRUE(f.LoadFile(path.c_str()));
    EXPECT_EQ(f.Position(), 0);
    EXPECT_EQ(Bytes(f), bytes);

    WriteFile(path, "");
    ASSERT_TRUE(f.LoadFile(path.c_str()));
    EXPECT_EQ(f.Size(), 0);
}

TEST(MemFileLoad, RefusesMissingFilesFoldersFifosAndHugeFiles)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/pipe";
    // Opening a FIFO for reading normally waits for a writer, and none comes here; LoadFile has to
    // refuse it without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: no disk space is used for the size above the limit.
    const std::string huge = dir.path + "/huge";
    {
        const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, MemFile::MaxLoadBytes + 1), 0);
        close(fd);
    }
    CountingAllocator alloc;
    const std::string missing = dir.path + "/missing";
    for (const std::string& path : {missing, dir.path, fifo, huge}) {
        MemFile f(&alloc);
        // A refused load must leave the earlier content and position as they were.
        Put(f, "keep");
        EXPECT_FALSE(f.LoadFile(path.c_str())) << path;
        EXPECT_EQ(Bytes(f), "keep") << path;
        EXPECT_EQ(f.Position(), 4) << path;
    }
    EXPECT_EQ(alloc.live, 0);
}

// Starts each test with a short old profile on disk and 100000 new bytes to save, enough for a
// save to be cut off part-way.
class MemFileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        target = dir.path + "/profile.dnp";
        WriteFile(target, oldBytes);
        for (int i = 0; i < 100000; ++i)
            newBytes.push_back(char('a' + i % 23));
    }

    // Saves in a child process set up by `prepare`, returns SaveFile's code
    // (or -1 when the child did not end normally).
    template <typename Prepare>
    int SaveInChild(Prepare prepare)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            prepare();
            CountingAllocator alloc;
            MemFile f(&alloc);
            Put(f, newBytes);
            // _exit skips destructors and exit handlers, so the child cannot remove the temporary
            // folder its parent still uses. The code travels as the exit status, which carries 8
            // bits.
            _exit(f.SaveFile(target.c_str()));
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    TempDir dir;
    std::string target;
    const std::string oldBytes = "the good old profile";
    std::string newBytes;
};

TEST_F(MemFileSave, ReplacesTheFileWhole)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, newBytes);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    // Only the superuser may give a file to another owner, so keeping the owner is checked just in
    // that case.
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(f.SaveFile(target.c_str()), 0);
    EXPECT_EQ(Contents(target), newBytes);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"profile.dnp"});
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }

    MemFile empty(&alloc);
    const std::string fresh = dir.path + "/empty.bin";
    EXPECT_EQ(empty.SaveFile(fresh.c_str()), 0);
    EXPECT_EQ(Contents(fresh), "");
}

TEST_F(MemFileSave, ThroughALinkWritesTheLinkedFile)
{
    const std::string link = dir.path + "/link.dnp";
    ASSERT_EQ(symlink("profile.dnp", link.c_str()), 0);
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, "new");
    EXPECT_EQ(f.SaveFile(link.c_str()), 0);
    struct stat st;
    // lstat looks at the link itself; it would show a regular file if the save had replaced the
    // link.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(MemFileSave, FullDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    // The file size limit makes writes fail part-way, as a full disk does.
    const int code = SaveInChild([] {
        // By default SIGXFSZ ends the process, which SaveInChild would report as -1. Ignored, it
        // lets the write past 4096 bytes fail with an error that SaveFile can turn into its code
        // 2.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Contents(target), oldBytes);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"profile.dnp"});
}

TEST_F(MemFileSave, ReadOnlyFolderKeepsTheOldFile)
{
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    // The group goes first, since setgid would be refused once the user is no longer root. 99
    // keeps a failed switch apart from the codes expected of SaveFile.
    const int code = SaveInChild([] {
        // Permissions do not bind the superuser: save as an ordinary user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(chmod(dir.path.c_str(), 0700), 0);
    EXPECT_EQ(Contents(target), oldBytes);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"profile.dnp"});
}

TEST_F(MemFileSave, ReadOnlyFileIsNotReplaced)
{
    // Renaming over a file needs write permission on the folder, not on the file, so the system
    // alone would let a read-only file be replaced. SaveFile has to refuse it itself.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // As the superuser, own the folder and file by an ordinary user and save
    // as that user, so the read-only mark binds.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    const int code = SaveInChild([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Contents(target), oldBytes);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"profile.dnp"});
}

TEST_F(MemFileSave, RefusesAFolderAsTarget)
{
    CountingAllocator alloc;
    MemFile f(&alloc);
    Put(f, "x");
    EXPECT_EQ(f.SaveFile(dir.path.c_str()), 1);
    // Missing parent folders must not be created; the save fails with the same code as for a
    // folder target.
    const std::string nowhere = dir.path + "/no/such/folder/file";
    EXPECT_EQ(f.SaveFile(nowhere.c_str()), 1);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"profile.dnp"});
}
