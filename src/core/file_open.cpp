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

FILE* DemoSharedFileBeginUse(DemoSharedFile* pShared) {
    pShared->pInUse = pShared->pFile;
    return pShared->pInUse;
}

bool DemoSharedFileEndUse(DemoSharedFile* pShared, FILE* pUsed) {
    pShared->pInUse = nullptr;
    if (pShared->pToClose != nullptr) {
        std::fclose(pShared->pToClose);
        pShared->pToClose = nullptr;
    }
    return pShared->pFile == pUsed;
}

void DemoSharedFileDrop(DemoSharedFile* pShared) {
    if (pShared->pFile == nullptr) return;
    if (pShared->pFile == pShared->pInUse) {
        pShared->pToClose = pShared->pFile;
    } else {
        std::fclose(pShared->pFile);
    }
    pShared->pFile = nullptr;
}

void DemoSharedFileReset(DemoSharedFile* pShared) {
    if (pShared->pFile != nullptr) std::fclose(pShared->pFile);
    if (pShared->pToClose != nullptr && pShared->pToClose != pShared->pFile) std::fclose(pShared->pToClose);
    *pShared = DemoSharedFile{};
}
