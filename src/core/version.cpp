// Program version and the two long options that are read before the switches.
// SPDX-License-Identifier: MIT
#include "core/version.h"
#include <cstring>

#ifndef VORN_VERSION
#error "VORN_VERSION comes from the project version in CMakeLists.txt"
#endif

const char* DemoVersion(void) { return VORN_VERSION; }

int32_t DemoFindLongOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        if (std::strcmp(argv[i], "--version") == 0) return kDemoLongOptionVersion;
        if (std::strcmp(argv[i], "--help") == 0) return kDemoLongOptionHelp;
    }
    return kDemoLongOptionNone;
}
