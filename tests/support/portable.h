// Portable stand-ins for the few POSIX calls tests need, so every test builds for Windows too.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdlib>
#include <ctime>

// Sets (replaces) an environment variable of this process.
inline void TestSetEnv(const char* pszName, const char* pszValue) {
#ifdef _WIN32
    _putenv_s(pszName, pszValue);
#else
    setenv(pszName, pszValue, 1);
#endif
}

// Local time is UTC from here on.
inline void TestUseUtc() {
    TestSetEnv("TZ", "UTC");
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}
