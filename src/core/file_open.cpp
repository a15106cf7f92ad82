// Opening the program's data files and log without ever hanging in the open.
// SPDX-License-Identifier: MIT
#include "core/file_open.h"
#include <cstring>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

FILE* DemoOpenFile(const char* pszPath, const char* pszMode) {
    if (pszPath == nullptr || pszMode == nullptr) return nullptr;
#if defined(_WIN32)
    return std::fopen(pszPath, pszMode);
#else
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
#endif
}

void DemoDropSharedFile(FILE** ppFile, FILE* pInUse, FILE** ppToClose) {
    if (*ppFile == nullptr) return;
    if (*ppFile == pInUse) {
        *ppToClose = *ppFile;
    } else {
        std::fclose(*ppFile);
    }
    *ppFile = nullptr;
}
