// A results file read as JSON by the end-to-end tests (POSIX builds: the Windows cross-build has no
// JSON parser).
// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <exception>
#include <string>
#include "support/e2e.h"

// The file's JSON; an empty object, and a test failure naming the file, when it is missing or not JSON.
inline nlohmann::json ReadJson(const std::string& path) {
    try {
        return nlohmann::json::parse(ReadFileText(path));
    } catch (const std::exception& e) {
        ADD_FAILURE() << path << ": " << e.what();
        return nlohmann::json::object();
    }
}
