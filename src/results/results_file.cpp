// The results file (/R): written from the figures of a run at its start, with every progress line, at
// its end, or with "aborted" at an early end.
// SPDX-License-Identifier: MIT
#include "results/results_file.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif
#include "core/never_destroyed.h"
#include "core/options.h"
#include "core/output.h"
#include "results/results_writers.h"
#include "judge/verdict.h"

namespace {

constexpr size_t kNameMax = 255;   // the longest file name (one path component) the file systems take

std::atomic<int32_t> s_bResultsFinal{0};   // the end's or an early end's results were written
// One write at a time: the exit handler of another thread may write while the run writes its progress.
DemoNeverDestroyed<std::mutex> s_writeLock;

#if defined(_WIN32)

int DemoOpenTemp(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool DemoRemoveStaleTemp(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || status.type() != std::filesystem::file_type::regular) return false;
    return std::remove(path.c_str()) == 0;
}

bool DemoWriteAll(int nFd, const std::string& text) {
    size_t cbDone = 0;
    while (cbDone < text.size()) {
        const int cbWritten = _write(nFd, text.data() + cbDone, static_cast<unsigned>(text.size() - cbDone));
        if (cbWritten <= 0) return false;
        cbDone += static_cast<size_t>(cbWritten);
    }
    return _commit(nFd) == 0;
}

bool DemoCloseTemp(int nFd) { return _close(nFd) == 0; }

bool DemoSyncFolder(const std::string&) { return true; }   // a rename on NTFS is in its journal

#else

int DemoOpenTemp(const std::string& path) {
    // Never through a link that is there, never onto a file that is there.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// A temporary file left by a run that was killed is ours: a regular file of our user. Anything else
// under its name (a link, a FIFO, another user's file) is left alone, and the write fails.
bool DemoRemoveStaleTemp(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
    return unlink(path.c_str()) == 0;
}

bool DemoWriteAll(int nFd, const std::string& text) {
    size_t cbDone = 0;
    while (cbDone < text.size()) {
        const ssize_t cbWritten = write(nFd, text.data() + cbDone, text.size() - cbDone);
        if (cbWritten < 0 && errno == EINTR) continue;
        if (cbWritten <= 0) return false;
        cbDone += static_cast<size_t>(cbWritten);
    }
    // On the disk before the rename: after a power cut the name holds the old text or the new one.
    return fsync(nFd) == 0;
}

bool DemoCloseTemp(int nFd) { return close(nFd) == 0; }

// The rename itself on the disk.
bool DemoSyncFolder(const std::string& folder) {
    const int nFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFd < 0) return false;
    const bool bDone = fsync(nFd) == 0;
    close(nFd);
    return bDone;
}

#endif

}  // namespace

std::string DemoTempPathFor(const char* pszPath) {
    const std::filesystem::path path(pszPath);
    std::string name = path.filename().string();
    // "<name>.tmp" where it fits the longest file name; a long name gives up its last characters.
    if (name.size() + 4 > kNameMax) name.resize(kNameMax - 4);
    return (path.parent_path() / (name + ".tmp")).string();
}

bool DemoWriteWholeFile(const char* pszPath, const std::string& text) {
    const std::string tempPath = DemoTempPathFor(pszPath);
    int nFd = DemoOpenTemp(tempPath);
    if (nFd < 0 && DemoRemoveStaleTemp(tempPath)) nFd = DemoOpenTemp(tempPath);
    if (nFd < 0) return false;
    bool bDone = DemoWriteAll(nFd, text);
    bDone = DemoCloseTemp(nFd) && bDone;
    if (bDone) {
        // Replaces the file in one step, also on Windows, where a plain rename refuses an existing target.
        std::error_code error;
        std::filesystem::rename(tempPath, pszPath, error);
        bDone = !error;
    }
    if (!bDone) {
        std::remove(tempPath.c_str());
        return false;
    }
    std::filesystem::path folder = std::filesystem::path(pszPath).parent_path();
    if (folder.empty()) folder = ".";
    return DemoSyncFolder(folder.string());
}

bool DemoWriteAllResultsFiles(const DemoRunFigures& figures) {
    bool bAllDone = true;
    for (const char* pszPath : g_Options.szResultsFiles) {
        if (pszPath[0] == '\0') continue;
        const bool bDone = DemoWriteWholeFile(pszPath, DemoResultsWriterOf(pszPath).pfnWrite(figures));
        if (!bDone) DemoPrint("Error: Could not write results file %s\n", pszPath);
        bAllDone = bAllDone && bDone;
    }
    return bAllDone;
}

bool DemoWriteResults(const DemoRunFigures& figures) {
    std::lock_guard<std::mutex> guard(s_writeLock.value);
    return DemoWriteAllResultsFiles(figures);
}

bool DemoResultsAt(DemoResultsMoment moment, DemoRunFigures* pFigures) {
    if (g_Options.szResultsFiles[0][0] == '\0') return true;
    if (moment == DemoResultsMoment::kRunning) {
        // The reasons so far stay: a reader sees what would fail the run if it ended now.
        pFigures->pszVerdict = "running";
    } else {
        s_bResultsFinal.store(1);
    }
    return DemoWriteResults(*pFigures);
}

void DemoResultsAtExit(void) {
    if (g_Options.szResultsFiles[0][0] == '\0' || s_bResultsFinal.load() != 0) return;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, false);
    DemoVerdictMarkAborted(&figures, "the program ended early");
    DemoResultsAt(DemoResultsMoment::kAborted, &figures);
}

bool DemoResultsAtQuit(void) {
    // After the exit question ended the process elsewhere the exit handler writes "aborted".
    if (g_Options.szResultsFiles[0][0] == '\0' || g_bQuit.load() != 0) return true;
    DemoRunFigures figures;
    DemoVerdictCollect(&figures, true);
    return DemoResultsAt(DemoResultsMoment::kEnd, &figures);
}
