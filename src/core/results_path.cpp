// SPDX-License-Identifier: MIT
// The checks of a results file's path, made when the switches are read.
#include "core/results_path.h"
#include <filesystem>
#include <system_error>
#include "platform/osa.h"

namespace {

namespace fs = std::filesystem;

// The same file: one name for both, or, when both are there, one file under two names.
bool DemoSameFile(const char* pszPath, const char* pszOther) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(pszPath, error);
    if (error) return false;
    const fs::path other = fs::weakly_canonical(pszOther, error);
    if (error) return false;
    if (path == other) return true;
    const bool bEquivalent = fs::equivalent(pszPath, pszOther, error);
    return !error && bEquivalent;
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
    return !DemoSameFile(pszPath, pszLogPath);
}
