// SPDX-License-Identifier: MIT
// The names of the files a run writes: the results files' path checks, their temporary files, and the
// check that no two of them are one file.
#include "core/results_path.h"
#include <cctype>
#include <filesystem>
#include <system_error>
#include "core/options.h"
#include "platform/osa.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kNameMax = 255;   // the longest file name (one path component) the file systems take

// The path absolute, its links resolved as far as it exists, then "." and ".." taken out.
bool DemoNormalPath(const char* pszPath, std::string* pNormal) {
    std::error_code error;
    const fs::path absolute = fs::absolute(pszPath, error);
    if (error) return false;
    const fs::path path = fs::weakly_canonical(absolute, error);
    if (error) return false;
    *pNormal = path.lexically_normal().string();
    if (OsaFileNamesCaseSensitive() == 0) {
        for (char& c : *pNormal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

}  // namespace

bool DemoResultsPathUsable(const char* pszPath, const char* pszLogPath) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(pszPath, error);
    if (error && status.type() != fs::file_type::not_found) return false;
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) return false;
    fs::path folder = fs::path(pszPath).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error)) return false;
    // The temporary file is created there and renamed over the file.
    if (OsaFileFolderWritable(folder.string().c_str()) == 0) return false;
    return !DemoFilesCollide(pszPath, true, pszLogPath, false);
}

std::string DemoTempPathFor(const char* pszPath) {
    const fs::path path(pszPath);
    std::string name = path.filename().string();
    // "<name>.tmp" where it fits the longest file name; a long name gives up its last characters.
    if (name.size() + 4 > kNameMax) name.resize(kNameMax - 4);
    return (path.parent_path() / (name + ".tmp")).string();
}

bool DemoSameFile(const char* pszPath, const char* pszOther) {
    std::string path;
    std::string other;
    if (DemoNormalPath(pszPath, &path) && DemoNormalPath(pszOther, &other) && path == other) return true;
    std::error_code error;
    const bool bEquivalent = fs::equivalent(pszPath, pszOther, error);
    return !error && bEquivalent;
}

bool DemoFilesCollide(const char* pszPath, bool bHasTemp, const char* pszOther, bool bOtherHasTemp) {
    if (DemoSameFile(pszPath, pszOther)) return true;
    const std::string temp = DemoTempPathFor(pszPath);
    const std::string otherTemp = DemoTempPathFor(pszOther);
    if (bHasTemp && DemoSameFile(temp.c_str(), pszOther)) return true;
    if (bOtherHasTemp && DemoSameFile(pszPath, otherTemp.c_str())) return true;
    return bHasTemp && bOtherHasTemp && DemoSameFile(temp.c_str(), otherTemp.c_str());
}

bool DemoIsFileOfTheRun(const char* pszPath) {
    if (g_Options.szLogFile[0] != '\0' && DemoFilesCollide(pszPath, false, g_Options.szLogFile, false)) return true;
    for (const char* pszResults : g_Options.szResultsFiles) {
        if (pszResults[0] != '\0' && DemoFilesCollide(pszPath, false, pszResults, true)) return true;
    }
    return false;
}
