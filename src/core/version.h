// Program version and the two long options that are read before the switches.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

constexpr int32_t kDemoLongOptionNone = 0;
constexpr int32_t kDemoLongOptionVersion = 1;  // "--version"
constexpr int32_t kDemoLongOptionHelp = 2;     // "--help"

// The version number, set once in CMakeLists.txt ("1.0.0").
const char* DemoVersion(void);

// Looks through argv[1..] for an argument that is exactly "--version" or "--help" (lower case, as
// typed) and returns the first one found, else kDemoLongOptionNone. Touches nothing: the switches are
// read afterwards, from the unchanged arguments.
int32_t DemoFindLongOption(int argc, char** argv);
