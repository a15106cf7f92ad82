// OS layer on Windows, ours alone: opening files, the folder and name checks, the durable whole-file
// write and the lock files.
// SPDX-License-Identifier: MIT
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <system_error>
#include "platform/osa.h"

namespace {

int OsaWin32OpenTemp(const char* pszTempPath) {
    return _open(pszTempPath, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// A regular file under the temporary name is one a killed run left; anything else is left alone.
bool OsaWin32RemoveStaleTemp(const char* pszTempPath) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(pszTempPath, error);
    if (error || status.type() != std::filesystem::file_type::regular) return false;
    return std::remove(pszTempPath) == 0;
}

bool OsaWin32WriteAll(int nFd, const void* pData, size_t cbData) {
    const char* pBytes = static_cast<const char*>(pData);
    size_t cbDone = 0;
    while (cbDone < cbData) {
        const int cbWritten = _write(nFd, pBytes + cbDone, static_cast<unsigned>(cbData - cbDone));
        if (cbWritten <= 0) return false;
        cbDone += static_cast<size_t>(cbWritten);
    }
    return true;
}

// The folders opened, by handle: their absolute paths as they were when opened (no folder handles here).
std::mutex s_foldersLock;                // guards s_folders and s_locks
std::vector<std::string> s_folders;
std::vector<HANDLE> s_locks;              // the lock files held, null once given back

}  // namespace

extern "C" {

FILE* OsaFileOpen(const char* pszPath, const char* pszMode) { return std::fopen(pszPath, pszMode); }

// A pipe handle of Windows cannot be switched to not waiting once it is open.
void OsaFileStopWaiting(FILE*) {}

int32_t OsaFileFolderWritable(const char*) { return 1; }

int32_t OsaFileNamesCaseSensitive(void) { return 0; }

int32_t OsaFileWriteWhole(const char* pszPath, const char* pszTempPath, const void* pData, size_t cbData) {
    int nFd = OsaWin32OpenTemp(pszTempPath);
    if (nFd < 0 && OsaWin32RemoveStaleTemp(pszTempPath)) nFd = OsaWin32OpenTemp(pszTempPath);
    if (nFd < 0) return kOsaWriteCreate;
    int32_t nFailed = kOsaWriteDone;
    if (!OsaWin32WriteAll(nFd, pData, cbData)) {
        nFailed = kOsaWriteData;
    } else if (_commit(nFd) != 0) {
        nFailed = kOsaWriteFlush;
    }
    if (_close(nFd) != 0 && nFailed == kOsaWriteDone) nFailed = kOsaWriteClose;
    if (nFailed == kOsaWriteDone) {
        // Replaces the file in one step, where a plain rename refuses an existing target.
        std::error_code error;
        std::filesystem::rename(pszTempPath, pszPath, error);
        if (error) nFailed = kOsaWriteRename;
    }
    if (nFailed != kOsaWriteDone) std::remove(pszTempPath);
    // No folder flush: a rename on NTFS is in its journal.
    return nFailed;
}

int32_t OsaFolderOpen(const char* pszFolder) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(pszFolder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return -1;
    std::lock_guard<std::mutex> guard(s_foldersLock);
    s_folders.push_back(folder.string());
    return static_cast<int32_t>(s_folders.size() - 1);
}

void OsaFolderClose(int32_t) {}

int32_t OsaFileWriteWholeIn(int32_t hFolder, const char* pszName, const char* pszTempName, const void* pData,
                            size_t cbData) {
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> guard(s_foldersLock);
        if (hFolder < 0 || static_cast<size_t>(hFolder) >= s_folders.size()) return kOsaWriteCreate;
        folder = s_folders[static_cast<size_t>(hFolder)];
    }
    return OsaFileWriteWhole((folder / pszName).string().c_str(), (folder / pszTempName).string().c_str(), pData, cbData);
}

// The file is shared for deleting and removed by the system when its last handle closes, at any end
// of the process: a name whose removal is pending cannot be opened, and counts as held.
int32_t OsaFileLock(const char* pszLockPath) {
    HANDLE hFile = CreateFileA(pszLockPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? -1 : -2;
    OVERLAPPED overlapped{};
    if (LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped) == 0) {
        const DWORD nError = GetLastError();
        CloseHandle(hFile);
        return nError == ERROR_LOCK_VIOLATION ? -1 : -2;
    }
    std::lock_guard<std::mutex> guard(s_foldersLock);
    s_locks.push_back(hFile);
    return static_cast<int32_t>(s_locks.size() - 1);
}

void OsaFileUnlock(int32_t hLock, const char*) {
    std::lock_guard<std::mutex> guard(s_foldersLock);
    if (hLock < 0 || static_cast<size_t>(hLock) >= s_locks.size() || s_locks[static_cast<size_t>(hLock)] == nullptr) return;
    CloseHandle(s_locks[static_cast<size_t>(hLock)]);
    s_locks[static_cast<size_t>(hLock)] = nullptr;
}

}  // extern "C"
