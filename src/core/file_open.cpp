// Opening the program's data files and log without ever hanging in the open.
// SPDX-License-Identifier: MIT
#include "core/file_open.h"
#include "platform/osa.h"

FILE* DemoOpenFile(const char* pszPath, const char* pszMode) {
    if (pszPath == nullptr || pszMode == nullptr) return nullptr;
    return OsaFileOpen(pszPath, pszMode);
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
