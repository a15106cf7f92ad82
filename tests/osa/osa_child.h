// Child mode of the OS-layer tests, shared by the POSIX and the Windows test: the test binary re-run
// with VORN_OSA_CHILD set runs console operations on the real OS layer and ends before any test starts.
// Operations, one letter each:
//   i  OsaConsoleInit, then the platform's state line       e  OsaConsoleExit, then the platform's line
//   c  OsaConsoleGetCh, then "c<code>"                       sN OsaConsoleGetStr, capacity N, then "s[text]"
//   E  end with status 1 at once (no OsaConsoleExit)
//   x  a helper thread ends the process (status 3) once this thread blocks reading stdin
//   X  this thread ends the process (status 3) once a helper thread blocks reading stdin
// VORN_OSA_SCRIPT, when set, goes to OsaConsoleInput first. Output goes through the console print.
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <thread>
#include <string>
#include "osa_common.h"
#include "platform/osa.h"

// What differs between the platforms: the line after 'i' and 'e' (none when null) and the key core that
// blocked readers wait in.
struct OsaChildPlatform {
    void (*pfnAfterInit)(void);
    void (*pfnAfterExit)(void);
    OsaKeyCore& (*pfnConsoleKeys)(void);
};

inline void OsaChildPrint(const char* pszFormat, ...) OSA_PRINTF_FORMAT(1, 2);
inline void OsaChildPrint(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    OsaConsolePrintF(pszFormat, args);
    va_end(args);
}

// True once a thread blocks reading the console; false after 20 s.
inline bool OsaChildWaitForReader(const OsaChildPlatform& platform) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OsaKeyCoreWaiterCount(platform.pfnConsoleKeys()) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline int OsaChildMain(const char* pszOps, const OsaChildPlatform& platform) {
    if (const char* pszScript = std::getenv("VORN_OSA_SCRIPT")) OsaConsoleInput(pszScript);
    static const OsaChildPlatform* s_pPlatform = nullptr;   // for the helper threads below
    s_pPlatform = &platform;
    for (const char* p = pszOps; *p != '\0'; ++p) {
        switch (*p) {
        case 'i':
            OsaConsoleInit();
            if (platform.pfnAfterInit != nullptr) platform.pfnAfterInit();
            break;
        case 'e':
            OsaConsoleExit();
            if (platform.pfnAfterExit != nullptr) platform.pfnAfterExit();
            break;
        case 'c':
            OsaChildPrint("c%d\n", static_cast<int>(OsaConsoleGetCh()));
            break;
        case 's': {
            char* pEnd = nullptr;
            const size_t cbCapacity = std::strtoul(p + 1, &pEnd, 10);
            p = pEnd - 1;
            std::string buffer(cbCapacity, '\0');
            OsaConsoleGetStr(buffer.data(), cbCapacity);
            OsaChildPrint("s[%s]\n", buffer.c_str());
            break;
        }
        case 'E':
            return 1;
        case 'x':
            std::thread([] { std::exit(OsaChildWaitForReader(*s_pPlatform) ? 3 : 9); }).detach();
            OsaConsoleGetCh();
            return 8;
        case 'X':
            std::thread([] {
                OsaConsoleGetCh();
                std::_Exit(8);
            }).detach();
            return OsaChildWaitForReader(platform) ? 3 : 9;
        default:
            return 7;
        }
    }
    return 0;
}

// Runs the child mode and ends the process when VORN_OSA_CHILD asks for it; returns 0 otherwise.
inline int OsaRunChildIfAsked(const OsaChildPlatform& platform) {
    const char* pszOps = std::getenv("VORN_OSA_CHILD");
    if (pszOps != nullptr) std::exit(OsaChildMain(pszOps, platform));
    return 0;
}
