// Pieces the results writers share: times, markup-safe text, the verdict's words.
// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <string>
#include <vector>

// "2026-12-15T07:54:39.870Z": ISO 8601 UTC with milliseconds.
std::string DemoResultsIsoTime(std::chrono::system_clock::time_point when);
// Text made safe for XML and HTML, in element content and in quoted attributes alike: & < > " ' as
// references; bytes that are not UTF-8, and control characters XML does not allow, as U+FFFD.
std::string DemoMarkupText(const std::string& text);
// The verdict as the summary's line shows it: "PASS", "FAIL", "INVALID", ...; the text upper-cased.
std::string DemoVerdictWord(const char* pszVerdict);
// The arguments as one line, separated by blanks.
std::string DemoArgumentsLine(const std::vector<std::string>& arguments);
