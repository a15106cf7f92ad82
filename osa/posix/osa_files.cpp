// OS layer on POSIX, ours alone: opening files without hanging, the folder and name checks, the
// durable whole-file write and the lock files.
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "platform/osa.h"

namespace {

int OsaPosixOpenTemp(int nFolder, const char* pszTempName) {
    // Never through a link that is there, never onto a file that is there.
    return openat(nFolder, pszTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// A temporary file left by a run that was killed is ours: a regular file of our user. Anything else
// under its name (a link, a FIFO, another user's file) is left alone, and the write fails.
bool OsaPosixRemoveStaleTemp(int nFolder, const char* pszTempName) {
    struct stat info {};
    if (fstatat(nFolder, pszTempName, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
    return unlinkat(nFolder, pszTempName, 0) == 0;
}

bool OsaPosixWriteAll(int nFd, const void* pData, size_t cbData) {
    const char* pBytes = static_cast<const char*>(pData);
    size_t cbDone = 0;
    while (cbDone < cbData) {
        const ssize_t cbWritten = write(nFd, pBytes + cbDone, cbData - cbDone);
        if (cbWritten < 0 && errno == EINTR) continue;
        if (cbWritten <= 0) return false;
        cbDone += static_cast<size_t>(cbWritten);
    }
    return true;
}

}  // namespace

extern "C" {

FILE* OsaFileOpen(const char* pszPath, const char* pszMode) {
    // An open of a FIFO waits for its other end unless it is non-blocking; the flag is taken off again
    // once the file is open, so the stream itself blocks as a plain fopen's would.
    const bool bWrite = std::strchr(pszMode, 'w') != nullptr;
    const int nFlags = bWrite ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
    const int nFd = open(pszPath, nFlags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (nFd < 0) return nullptr;
    const int nStatus = fcntl(nFd, F_GETFL);
    if (nStatus < 0 || fcntl(nFd, F_SETFL, nStatus & ~O_NONBLOCK) != 0) {
        close(nFd);
        return nullptr;
    }
    FILE* pFile = fdopen(nFd, bWrite ? "wb" : "rb");
    if (pFile == nullptr) close(nFd);
    return pFile;
}

void OsaFileStopWaiting(FILE* pFile) {
    if (pFile == nullptr) return;
    // fileno takes no lock of the stream, which a blocked writer may hold.
    const int nFd = fileno(pFile);
    const int nStatus = nFd >= 0 ? fcntl(nFd, F_GETFL) : -1;
    if (nStatus >= 0) fcntl(nFd, F_SETFL, nStatus | O_NONBLOCK);
}

int32_t OsaFileFolderWritable(const char* pszFolder) { return access(pszFolder, W_OK | X_OK) == 0 ? 1 : 0; }

int32_t OsaFileNamesCaseSensitive(void) { return 1; }

int32_t OsaFolderOpen(const char* pszFolder) { return open(pszFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

void OsaFolderClose(int32_t hFolder) {
    if (hFolder >= 0) close(hFolder);
}

int32_t OsaFileWriteWholeIn(int32_t hFolder, const char* pszName, const char* pszTempName, const void* pData,
                            size_t cbData) {
    int nFd = OsaPosixOpenTemp(hFolder, pszTempName);
    if (nFd < 0 && OsaPosixRemoveStaleTemp(hFolder, pszTempName)) nFd = OsaPosixOpenTemp(hFolder, pszTempName);
    if (nFd < 0) return kOsaWriteCreate;
    int32_t nFailed = kOsaWriteDone;
    if (!OsaPosixWriteAll(nFd, pData, cbData)) {
        nFailed = kOsaWriteData;
    } else if (fsync(nFd) != 0) {
        // On the disk before the rename: after a power cut the name holds the old text or the new one.
        nFailed = kOsaWriteFlush;
    }
    if (close(nFd) != 0 && nFailed == kOsaWriteDone) nFailed = kOsaWriteClose;
    if (nFailed == kOsaWriteDone && renameat(hFolder, pszTempName, hFolder, pszName) != 0) nFailed = kOsaWriteRename;
    if (nFailed != kOsaWriteDone) {
        unlinkat(hFolder, pszTempName, 0);
        return nFailed;
    }
    // The rename itself on the disk.
    return fsync(hFolder) == 0 ? kOsaWriteDone : kOsaWriteFolderFlush;
}

int32_t OsaFileWriteWhole(const char* pszPath, const char* pszTempPath, const void* pData, size_t cbData) {
    const std::filesystem::path path(pszPath);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int32_t hFolder = OsaFolderOpen(folder.string().c_str());
    if (hFolder < 0) return kOsaWriteCreate;
    const std::string temp = std::filesystem::path(pszTempPath).filename().string();
    const int32_t nResult = OsaFileWriteWholeIn(hFolder, path.filename().string().c_str(), temp.c_str(), pData, cbData);
    OsaFolderClose(hFolder);
    return nResult;
}

// flock, not fcntl's record locks: those belong to the process and go when any of its descriptors of
// the file closes, and a process holds flock's only through the open file it locked. The name is looked
// up again once the lock is held: a holder that ended removed the file, and a lock on a removed file
// keeps nobody out.
int32_t OsaFileLock(const char* pszLockPath) {
    constexpr int kAttempts = 8;
    for (int i = 0; i < kAttempts; ++i) {
        // Read-only is enough to lock, and lets a lock file of another user be shared.
        const int nFd = open(pszLockPath, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (nFd < 0) return -2;
        if (flock(nFd, LOCK_EX | LOCK_NB) != 0) {
            const int nError = errno;
            close(nFd);
            return nError == EWOULDBLOCK ? -1 : -2;
        }
        struct stat held {};
        struct stat named {};
        if (fstat(nFd, &held) == 0 && stat(pszLockPath, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return nFd;
        }
        close(nFd);
    }
    return -2;
}

void OsaFileUnlock(int32_t hLock, const char* pszLockPath) {
    if (hLock < 0) return;
    unlink(pszLockPath);
    close(hLock);
}

}  // extern "C"
