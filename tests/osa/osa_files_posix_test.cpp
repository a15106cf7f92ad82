// The OS layer's files on POSIX: a whole-file write that fails part-way, the folder check, and FIFOs
// that an open never waits for.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include "platform/osa.h"
#include "support/e2e.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 20s;

// Lowers the process's file size limit with SIGXFSZ ignored, so that a write past it fails with EFBIG;
// both are put back at the end of the scope.
struct FileSizeLimit {
    struct rlimit saved {};
    struct sigaction savedAction {};
    explicit FileSizeLimit(rlim_t cbLimit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedAction);
        struct rlimit lowered = saved;
        lowered.rlim_cur = cbLimit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &savedAction, nullptr);
    }
};

// The text stops part-way (as on a full disk): the temporary file is removed and the old file stays
// whole. A failed flush takes the same way out, after the last write; no file system a test can reach
// makes fsync fail, so this is the nearest real failure.
TEST(OsaFile, WholeWriteFailingPartWayLeavesTheOldFileAndNoTemporary) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/r.json";
    const std::string temp = path + ".tmp";
    WriteFileText(path, "old");
    const std::string text(64 * 1024, 'n');
    int32_t nStep = kOsaWriteDone;
    {
        const FileSizeLimit limit(4096);
        nStep = OsaFileWriteWhole(path.c_str(), temp.c_str(), text.data(), text.size());
    }
    EXPECT_EQ(kOsaWriteData, nStep);
    EXPECT_EQ("old", ReadFileText(path));
    struct stat info {};
    EXPECT_NE(0, lstat(temp.c_str(), &info));
    // With the limit back it goes through.
    EXPECT_EQ(kOsaWriteDone, OsaFileWriteWhole(path.c_str(), temp.c_str(), text.data(), text.size()));
    EXPECT_EQ(text, ReadFileText(path));
}

// Write and search permission on the folder itself: a folder without read permission still takes new
// files; one without write permission does not (only a user who can write anywhere sees it taken).
TEST(OsaFile, FolderIsWritableAsItsPermissionsSay) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/file", "x");
    ASSERT_EQ(0, mkdir((dir + "/writeonly").c_str(), 0300));
    ASSERT_EQ(0, mkdir((dir + "/readonly").c_str(), 0500));
    const struct {
        std::string path;
        int32_t bWritable;
    } cases[] = {
        {dir, 1}, {dir + "/writeonly", 1}, {dir + "/none", 0}, {dir + "/file", 0},
        {dir + "/readonly", geteuid() == 0 ? 1 : 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bWritable, OsaFileFolderWritable(c.path.c_str())) << c.path;
    chmod((dir + "/writeonly").c_str(), 0700);
    chmod((dir + "/readonly").c_str(), 0700);
}

// Opens the FIFO on another thread; should the open wait for the other end after all, a reader and
// writer in one (O_RDWR) releases it after the deadline and the test fails.
FILE* OpenFifoWithDeadline(const std::string& path, const char* pszMode) {
    auto opening = std::async(std::launch::async, [&] { return OsaFileOpen(path.c_str(), pszMode); });
    if (opening.wait_for(kDeadline) == std::future_status::ready) return opening.get();
    ADD_FAILURE() << "the open of " << path << " (" << pszMode << ") waits for the other end";
    const int nRelease = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    FILE* pFile = opening.get();
    if (pFile != nullptr) std::fclose(pFile);
    close(nRelease);
    return nullptr;
}

// With no reader, an open for writing fails at once; an open for reading returns at once with a stream
// that blocks as usual, is closed on exec, and reads what a writer then sends.
TEST(OsaFile, FifoOpenNeverWaitsForTheOtherEnd) {
    const std::string fifo = MakeTempDir() + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(nullptr, OpenFifoWithDeadline(fifo, "wb"));
    FILE* pFile = OpenFifoWithDeadline(fifo, "rb");
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(0, fcntl(fileno(pFile), F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, fcntl(fileno(pFile), F_GETFD) & FD_CLOEXEC);
    const int nWriter = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_LE(0, nWriter);
    EXPECT_EQ(3, write(nWriter, "abc", 3));
    close(nWriter);
    char text[8] = {};
    EXPECT_EQ(3u, std::fread(text, 1, sizeof(text), pFile));
    EXPECT_STREQ("abc", text);
    std::fclose(pFile);
}

}  // namespace
