// Pieces the results writers share: times, the verdict's words, the arguments.
// SPDX-License-Identifier: MIT
#include "results/results_text.h"
#include <cstdio>
#include <cstring>
#include "pattern/run_figures.h"


// Turns single figures of a run into the short texts that the results show. The functions keep no
// state and each returns a new string, so they can be called in any order. The text for an
// unfinished run takes its start or end time from the ISO formatter; the others stand alone.
std::string DemoResultsIsoTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounds down, not towards zero, so a time before 1970 also gets the right date and a time of
    // day that is not negative.
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{floor<milliseconds>(when - day)};
    char szText[40];
    std::snprintf(szText, sizeof(szText), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return szText;
}

std::string DemoVerdictWord(const char* pszVerdict) {
    std::string word = pszVerdict != nullptr ? pszVerdict : "";
    for (char& c : word) {
        // Changes ASCII letters only, whatever the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return word;
}

std::string DemoArgumentsLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    return line;
}

std::string DemoRunNotFinishedText(const DemoRunFigures& f) {
    const bool bRunning = std::strcmp(f.pszVerdict, "running") == 0;
    // The verdict must not be null here, unlike in DemoVerdictWord.
    if (!bRunning && std::strcmp(f.pszVerdict, "aborted") != 0) return "";
    const double dRun = f.nSecondsAsked > 0 ? f.dSecondsRun : f.dSeconds;
    std::string text = bRunning ? "run not finished: running since " + DemoResultsIsoTime(f.start)
                                : "run not finished: aborted at " + DemoResultsIsoTime(f.end);
    // Whole seconds, cut off: 12.9 shows as 12. A negative time becomes 0 first, as converting it
    // to an unsigned type is undefined.
    text += ", " + std::to_string(static_cast<unsigned long long>(dRun < 0 ? 0.0 : dRun)) + " s";
    if (f.nSecondsAsked > 0) text += " of " + std::to_string(f.nSecondsAsked);
    return text;
}

std::string DemoLineSettingsText(const DemoRunFigures& f) {
    // An empty mode alone decides; the other three settings are then not looked at.
    if (f.liMode.empty()) return "not read";
    return f.liMode + ", " + f.framing + ", " + f.lineCode + ", clock " + f.clock;
}
