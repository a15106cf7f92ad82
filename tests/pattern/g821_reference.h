// A second G.821 counter, for tests only: it decides each second's state looking ahead over the whole
// record of seconds, where the program's counter goes second by second holding seconds back.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include "pattern/g821.h"

// The rule read straight: from an available second, the next ten all severely errored make those ten
// unavailable; from an unavailable second, the next ten all without SES make those ten available.
// Seconds past the end are unknown: a shorter run does not turn the state. '.' clean, 'e' errored,
// 'S' severely errored.
inline G821Figures ReferenceFigures(const std::string& seconds) {
    G821Figures f{};
    bool bUnavailable = false;
    size_t i = 0;
    auto runOfTen = [&](bool bSevere) {
        if (i + 10 > seconds.size()) return false;
        for (size_t j = i; j < i + 10; ++j) {
            if ((seconds[j] == 'S') != bSevere) return false;
        }
        return true;
    };
    auto countAvailable = [&](char c) {
        ++f.nAvailable;
        if (c != '.') ++f.nEs;
        if (c == 'S') ++f.nSes;
        if (c == '.') ++f.nEfs;
    };
    while (i < seconds.size()) {
        if (!bUnavailable && runOfTen(true)) {
            f.nUnavailable += 10;
            i += 10;
            bUnavailable = true;
        } else if (bUnavailable && runOfTen(false)) {
            for (size_t j = i; j < i + 10; ++j) countAvailable(seconds[j]);
            i += 10;
            bUnavailable = false;
        } else if (bUnavailable) {
            ++f.nUnavailable;
            ++i;
        } else {
            countAvailable(seconds[i++]);
        }
    }
    f.nSeconds = seconds.size();
    f.bUnavailable = bUnavailable ? 1 : 0;
    return f;
}

