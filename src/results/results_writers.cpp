// The results writers: the one table of results formats, by the extension of the path.
// SPDX-License-Identifier: MIT
#include "results/results_writers.h"
#include <cstring>
#include "core/options.h"
#include "core/switches.h"
#include "results/results_html.h"
#include "results/results_json.h"
#include "results/results_junit.h"
#include "results/results_prom.h"

namespace {

// The last row takes every name the others do not.
constexpr DemoResultsWriter kResultsWriters[] = {
    {"xml", "JUnit XML", DemoResultsJunit},
    {"html htm", "HTML", DemoResultsHtml},
    {"prom", "Prometheus metrics", DemoResultsProm},
    {nullptr, "JSON", DemoResultsJson},
};
constexpr int32_t kWriterCount = static_cast<int32_t>(sizeof(kResultsWriters) / sizeof(kResultsWriters[0]));
static_assert(kWriterCount <= kResultsFilesMax, "a /R slot for every writer");

// True when the blank-separated list names the extension (lower case).
bool DemoExtensionListed(const char* pszList, const char* pszExtension) {
    const size_t cbExtension = std::strlen(pszExtension);
    for (const char* pszAt = pszList; *pszAt != '\0';) {
        const size_t cbWord = std::strcspn(pszAt, " ");
        if (cbWord == cbExtension && std::strncmp(pszAt, pszExtension, cbWord) == 0) return true;
        pszAt += cbWord;
        if (*pszAt == ' ') ++pszAt;
    }
    return false;
}

}  // namespace

int32_t DemoResultsWriterIndexOf(const char* pszPath) {
    constexpr int32_t kOther = kWriterCount - 1;
    const char* pszDot = std::strrchr(pszPath, '.');
    if (pszDot == nullptr || std::strpbrk(pszDot, "/\\") != nullptr) return kOther;
    // No extension of ours is this long: a longer one names no format.
    char szExtension[8] = "";
    if (std::strlen(pszDot + 1) >= sizeof(szExtension)) return kOther;
    for (size_t i = 0; pszDot[i + 1] != '\0'; ++i) {
        const char c = pszDot[i + 1];
        szExtension[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        szExtension[i + 1] = '\0';
    }
    for (int32_t i = 0; i < kOther; ++i) {
        if (DemoExtensionListed(kResultsWriters[i].pszExtensions, szExtension)) return i;
    }
    return kOther;
}

const DemoResultsWriter& DemoResultsWriterOf(const char* pszPath) {
    return kResultsWriters[DemoResultsWriterIndexOf(pszPath)];
}

void DemoResultsWritersInstall(void) { DemoSetResultsWriterOf(DemoResultsWriterIndexOf); }
