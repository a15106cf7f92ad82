// The locks a run takes at its start: log, results files, and the board of a real-board build.
// SPDX-License-Identifier: MIT
#include "console/start_locks.h"
#include <cstdio>
#include <cstdlib>
#include "platform/osa.h"

namespace {

// The virtual board gives each process a board of its own, whatever its number: only a real board is
// shared by the programs of one host.
constexpr bool kBoardShared = VORN_REAL_BOARD != 0;

constexpr int kLockPathChars = kLogPathChars + 8;
constexpr int kLocksMax = 1 + kResultsFilesMax;

struct DemoStartLock {
    char szPath[kLockPathChars];
    int32_t hLock;
};
// Written on the main thread at the start, read by the exit handler.
DemoStartLock g_StartLocks[kLocksMax];
int32_t g_nStartLocks = 0;

void DemoReleaseStartLocks(void) {
    for (int32_t i = g_nStartLocks - 1; i >= 0; --i) OsaFileUnlock(g_StartLocks[i].hLock, g_StartLocks[i].szPath);
    g_nStartLocks = 0;
}

// False when another program holds the lock of pszFile.
bool DemoLockFile(const char* pszFile) {
    if (g_nStartLocks >= kLocksMax) return true;
    DemoStartLock* pLock = &g_StartLocks[g_nStartLocks];
    std::snprintf(pLock->szPath, sizeof(pLock->szPath), "%s.lock", pszFile);
    pLock->hLock = OsaFileLock(pLock->szPath);
    if (pLock->hLock == -1) return false;
    if (pLock->hLock >= 0) ++g_nStartLocks;
    return true;
}

}  // namespace

bool DemoTakeStartLocks(const DemoOptions* pOptions) {
    std::atexit(DemoReleaseStartLocks);
    if (!DemoLockFile(pOptions->szLogFile)) {
        std::printf("Log file %s is in use by another program\n", pOptions->szLogFile);
        return false;
    }
    for (int32_t i = 0; i < kResultsFilesMax; ++i) {
        const char* pszFile = pOptions->szResultsFiles[i];
        if (pszFile[0] != '\0' && !DemoLockFile(pszFile)) {
            std::printf("Results file %s is in use by another program\n", pszFile);
            return false;
        }
    }
    if (kBoardShared) {
        char szName[64];
        std::snprintf(szName, sizeof(szName), "VornBurstUsb-board%u", pOptions->nBoardNumber);
        if (OsaProcessHostLock(szName) == 0) {
            std::printf("Board %u is in use by another program\n", pOptions->nBoardNumber);
            return false;
        }
    }
    return true;
}
