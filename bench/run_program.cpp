// Times the whole program on the virtual board: starts it in a fresh folder, types the keys that start
// the receiver (recording to a file), the gamma test and the Burst device, follows the receive file for a
// fixed number of buffers or a fixed time, reads the program's own reports and the board's latency line,
// and takes the child's resource use when it ends. POSIX only.
//
//   vornburst_runner --program PATH [--clock fast|real|strict] [--buffers N] [--seconds S] [--ts INDEX]
//                    [--notify N] [--idle] [--keep] [--stall MS] [--prbs PATTERN]
//
// --clock fast runs until N buffers (default 20000) have been recorded after the start-up; --clock real
// runs S seconds (default 60). --ts records one timeslot index instead of all (-1). --idle enables the
// device only (no receiver, sender or gamma test): the cost of the board and the event routing alone.
// --notify N enables the device with 'N' and that queue notification value instead of 'e'.
// --clock strict is the real rate on a board that never waits for a late program. --stall MS stops the
// program (SIGSTOP) for MS milliseconds halfway through a real-clock window, then continues it; one
// second later the gamma results are cleared ('G') and the counters taken again, and from there to the
// end of the window the run must be clean. The losses of the stall are reported apart. --prbs PATTERN
// runs the PRBS test ('x', answered PATTERN: 15, 23, 11...) instead of the gamma test: its counters are
// cleared ('c') where the gamma ones would be and its results ('X') read at the end; a bit error or a
// stream out of sync fails the run as a gamma error does.
// The counters come from the statistics thread's lines ('t' on for one cycle, then off): no statistics
// thread runs in the measured window, which holds the data path alone.
// The working folder is made under $TMPDIR (default /tmp). Prints "name: value" lines; exits 1 when a
// run shows an underrun, overrun, gamma error, ERROR line, empty-buffer line, failed re-post or a bad exit status, 2 when it cannot run.
// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLineBuffersPerSecond = 62.5;   // 8000 frames/s, 128 frames per buffer
constexpr int64_t kBufferBytes = 32768;
constexpr int kStepTimeoutMs = 60000;
constexpr int kPollMs = 5;
// Buffers recorded after the device is enabled before the gamma counters are cleared: by then the
// checker follows the pattern and the sender has filled the transmit FIFO.
constexpr int64_t kSettleBuffers = 8;
// The statistics thread's lines: the counter line of each direction, and its last line.
const std::string kSendLine = "Burst Send:: Starts:";
const std::string kRecvLine = "Burst Recv:: Starts:";
const std::string kStatsThreadEnd = "DemoStatsThread() terminating.";
// After a stall the run must be clean again within this time.
constexpr int kRecoveryMs = 1000;

struct RunOptions {
    std::string szProgram;
    bool bFastClock = true;
    bool bStrictClock = false;
    int nStallMs = 0;
    int64_t nBuffers = 20000;
    double dSeconds = 60.0;
    int32_t nRecordTs = -1;
    bool bIdle = false;
    bool bKeep = false;
    int32_t nNotify = 0;   // queue notification value set with 'N' (which enables the device); 0: 'e'
    std::string szPrbs;    // the PRBS test's pattern answer; empty: the gamma test
};

struct CpuTicks {
    uint64_t nUser = 0;
    uint64_t nSys = 0;
};

struct Child {
    ChildProcess* pProcess = nullptr;
    pid_t pid = -1;
    std::string szDir;
};

[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "vornburst_runner: %s\n", pszWhat);
    std::exit(2);
}

std::string ReadText(const std::string& szPath) {
    std::ifstream file(szPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kSchedulingLine = "  Scheduling            : ";

size_t CountText(const std::string& szText, const std::string& szWhat) {
    size_t n = 0;
    for (size_t nPos = szText.find(szWhat); nPos != std::string::npos; nPos = szText.find(szWhat, nPos + 1)) ++n;
    return n;
}

int64_t FileBytes(const std::string& szPath) {
    struct stat info = {};
    return stat(szPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User and system ticks of the process, or of one of its threads, from /proc.
CpuTicks ReadTicks(const std::string& szStatPath) {
    CpuTicks ticks;
    const std::string szStat = ReadText(szStatPath);
    const size_t nEnd = szStat.rfind(')');
    if (nEnd == std::string::npos) return ticks;
    std::istringstream fields(szStat.substr(nEnd + 2));
    std::string szField;
    // After the name: state (3) ... utime (14), stime (15).
    for (int nField = 3; nField <= 15 && (fields >> szField); ++nField) {
        if (nField == 14) ticks.nUser = std::strtoull(szField.c_str(), nullptr, 10);
        if (nField == 15) ticks.nSys = std::strtoull(szField.c_str(), nullptr, 10);
    }
    return ticks;
}

double TickSeconds(uint64_t nTicks) { return static_cast<double>(nTicks) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// The program in a fresh folder, its standard output and error going to out.txt and err.txt there.
Child StartChild(const RunOptions& options) {
    Child child;
    child.szDir = ChildMakeTempDir("vornburst-perf-");
    {
        std::ofstream scenario(child.szDir + "/board.scn");
        scenario << (options.bFastClock ? "clock fast\n" : options.bStrictClock ? "clock strict\n" : "clock real\n");
    }
    ChildOptions start;
    start.program = options.szProgram;
    start.args = {"/TU"};
    start.dir = child.szDir;
    start.dropEnv = {"ZEMSIM_SCENARIO=", "ZEMSIM_REPORT=", "TZ="};
    start.env = {"ZEMSIM_SCENARIO=" + child.szDir + "/board.scn", "ZEMSIM_REPORT=1", "TZ=UTC"};
    start.outPath = child.szDir + "/out.txt";
    start.errPath = child.szDir + "/err.txt";
    std::string szError;
    child.pProcess = ChildStart(start, &szError);
    if (child.pProcess == nullptr) Fail(szError.c_str());
    child.pid = static_cast<pid_t>(ChildId(child.pProcess));
    return child;
}

void SendKeys(const Child& child, const std::string& szKeys) {
    if (!ChildWrite(child.pProcess, szKeys)) Fail("key pipe");
}

std::string Output(const Child& child) { return ReadText(child.szDir + "/out.txt"); }

bool Alive(const Child& child) { return ChildRunning(child.pProcess); }

// Ends a run that went wrong: the program is killed and the runner exits 2.
[[noreturn]] void Abandon(const Child& child) {
    ChildFinish(child.pProcess, 0);
    std::exit(2);
}

// Waits until the program has printed szText nCount times.
void WaitForText(const Child& child, const std::string& szText, size_t nCount = 1) {
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(kStepTimeoutMs);
    while (CountText(Output(child), szText) < nCount) {
        if (!Alive(child)) {
            std::fprintf(stderr, "vornburst_runner: the program ended before \"%s\"; see %s\n", szText.c_str(),
                         child.szDir.c_str());
            std::exit(2);
        }
        if (Clock::now() > tEnd) {
            std::fprintf(stderr, "vornburst_runner: no \"%s\" (x%zu) in %s/out.txt\n", szText.c_str(), nCount,
                         child.szDir.c_str());
            Abandon(child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

void WaitForBytes(const Child& child, const std::string& szPath, int64_t cbWanted, int nTimeoutMs) {
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (FileBytes(szPath) < cbWanted) {
        if (!Alive(child)) {
            std::fprintf(stderr, "vornburst_runner: the program ended; see %s\n", child.szDir.c_str());
            std::exit(2);
        }
        if (Clock::now() > tEnd) {
            std::fprintf(stderr, "vornburst_runner: %s stays below %" PRId64 " bytes\n", szPath.c_str(), cbWanted);
            Abandon(child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The counters as they stand now: 't' starts the statistics thread, whose first cycle prints them at
// once; the second 't' ends it after that cycle, and the runner goes on once it has gone.
void TakeCounters(const Child& child) {
    const std::string szOut = Output(child);
    const size_t nLines = CountText(szOut, kSendLine);
    const size_t nEnds = CountText(szOut, kStatsThreadEnd);
    SendKeys(child, "t");
    WaitForText(child, kSendLine, nLines + 1);
    SendKeys(child, "t");
    WaitForText(child, kStatsThreadEnd, nEnds + 1);
}

// The value after szLabel in the nIndex-th (from 0) report block that starts with szBlock.
int64_t ReportValue(const std::string& szOut, const std::string& szBlock, size_t nIndex, const std::string& szLabel) {
    size_t nPos = std::string::npos;
    for (size_t i = 0; i <= nIndex; ++i) {
        nPos = szOut.find(szBlock, nPos == std::string::npos ? 0 : nPos + 1);
        if (nPos == std::string::npos) return -1;
    }
    nPos = szOut.find(szLabel, nPos);
    if (nPos == std::string::npos) return -1;
    return std::strtoll(szOut.c_str() + nPos + szLabel.size(), nullptr, 0);
}

// The program's lost-frames lines from byte nFrom of its output: how many, and the frames they name.
struct LostFrames {
    int64_t nLines = 0;
    int64_t nFrames = 0;
};
LostFrames CountLostFrames(const std::string& szOut, size_t nFrom) {
    static const std::string kWhat = " frames lost before frame ID ";
    LostFrames lost;
    for (size_t nPos = szOut.find(kWhat, nFrom); nPos != std::string::npos; nPos = szOut.find(kWhat, nPos + 1)) {
        const size_t nStart = szOut.rfind(' ', nPos - 1);
        ++lost.nLines;
        lost.nFrames += std::strtoll(szOut.c_str() + nStart + 1, nullptr, 10);
    }
    return lost;
}

int64_t GammaErrorSum(const std::string& szOut) {
    const size_t nStart = szOut.rfind("Gamma Test Results (Verbose Form)");
    if (nStart == std::string::npos) return -1;
    int64_t nSum = 0;
    for (size_t nPos = szOut.find("Hwy[0] TS", nStart); nPos != std::string::npos;
         nPos = szOut.find("Hwy[0] TS", nPos + 1)) {
        const size_t nColon = szOut.find(':', nPos);
        nSum += std::strtoll(szOut.c_str() + nColon + 1, nullptr, 10);
    }
    return nSum;
}

// The PRBS results ('X') printed last: the bits, bit errors and streams out of sync of their lines.
struct PrbsFigures {
    int64_t nBitErrors = -1;
    int64_t nNoSync = 0;
    int64_t nBits = 0;
};
PrbsFigures PrbsResults(const std::string& szOut) {
    PrbsFigures figures;
    const size_t nStart = szOut.rfind("PRBS test Hwy[0] ");
    if (nStart == std::string::npos) return figures;
    figures.nBitErrors = 0;
    for (size_t nPos = szOut.find(" bits ", nStart); nPos != std::string::npos; nPos = szOut.find(" bits ", nPos + 1)) {
        const size_t nLineStart = szOut.rfind('\n', nPos);
        if (nLineStart == std::string::npos || szOut.compare(nLineStart + 1, 3, "Li[") != 0) continue;
        if (szOut.compare(nPos - 7, 7, "NO SYNC") == 0) ++figures.nNoSync;
        figures.nBits += std::strtoll(szOut.c_str() + nPos + 6, nullptr, 10);
        const size_t nErrors = szOut.find(" errors ", nPos);
        if (nErrors != std::string::npos) figures.nBitErrors += std::strtoll(szOut.c_str() + nErrors + 8, nullptr, 10);
    }
    return figures;
}

std::vector<std::string> TaskIds(pid_t pid) {
    std::vector<std::string> ids;
    const std::string szTasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* pDir = opendir(szTasks.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') ids.emplace_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    return ids;
}

// Each thread's CPU seconds, busiest first, as "tid:seconds" words.
std::string ThreadTicks(pid_t pid) {
    const std::string szTasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::pair<uint64_t, std::string>> threads;
    if (DIR* pDir = opendir(szTasks.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.') continue;
            const CpuTicks ticks = ReadTicks(szTasks + "/" + pEntry->d_name + "/stat");
            threads.emplace_back(ticks.nUser + ticks.nSys, pEntry->d_name);
        }
        closedir(pDir);
    }
    std::sort(threads.rbegin(), threads.rend());
    std::string szList;
    for (const auto& thread : threads) {
        char szItem[64];
        std::snprintf(szItem, sizeof(szItem), "%s%s:%.2f", szList.empty() ? "" : " ", thread.second.c_str(),
                      TickSeconds(thread.first));
        szList += szItem;
    }
    return szList;
}

// Voluntary context switches of every thread of the process: how often its threads went to sleep and
// were woken again.
uint64_t Wakeups(pid_t pid) {
    const std::string szTasks = "/proc/" + std::to_string(pid) + "/task";
    uint64_t nTotal = 0;
    if (DIR* pDir = opendir(szTasks.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.') continue;
            std::ifstream status(szTasks + "/" + pEntry->d_name + "/status");
            std::string szLine;
            while (std::getline(status, szLine)) {
                if (szLine.rfind("voluntary_ctxt_switches:", 0) == 0) {
                    nTotal += std::strtoull(szLine.c_str() + 24, nullptr, 10);
                }
            }
        }
        closedir(pDir);
    }
    return nTotal;
}

RunOptions ParseArgs(int argc, char** argv) {
    RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string szArg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (szArg == "--program" && bHasValue) {
            options.szProgram = argv[++i];
        } else if (szArg == "--clock" && bHasValue) {
            const std::string szClock = argv[++i];
            options.bFastClock = szClock == "fast";
            options.bStrictClock = szClock == "strict";
        } else if (szArg == "--buffers" && bHasValue) {
            options.nBuffers = std::strtoll(argv[++i], nullptr, 10);
        } else if (szArg == "--seconds" && bHasValue) {
            options.dSeconds = std::strtod(argv[++i], nullptr);
        } else if (szArg == "--ts" && bHasValue) {
            options.nRecordTs = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (szArg == "--notify" && bHasValue) {
            options.nNotify = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (szArg == "--stall" && bHasValue) {
            options.nStallMs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (szArg == "--prbs" && bHasValue) {
            options.szPrbs = argv[++i];
        } else if (szArg == "--idle") {
            options.bIdle = true;
        } else if (szArg == "--keep") {
            options.bKeep = true;
        } else {
            Fail("usage: vornburst_runner --program PATH [--clock fast|real|strict] [--buffers N] [--seconds S] "
                 "[--ts INDEX] [--notify N] [--idle] [--keep] [--stall MS] [--prbs PATTERN]");
        }
    }
    if (options.szProgram.empty()) Fail("--program is required");
    if (options.nStallMs > 0 && (options.bFastClock || options.bIdle)) Fail("--stall needs --clock real or strict");
    if (!options.szPrbs.empty() && (options.nStallMs > 0 || options.bIdle)) Fail("--prbs goes with neither --stall nor --idle");
    // The child runs in its own folder.
    char* pszAbsolute = realpath(options.szProgram.c_str(), nullptr);
    if (pszAbsolute == nullptr) Fail("--program names no file");
    options.szProgram = pszAbsolute;
    std::free(pszAbsolute);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const RunOptions options = ParseArgs(argc, argv);
    // Bytes the receive file grows by per buffer: the whole buffer, or one byte per frame.
    const int64_t cbPerBuffer = options.nRecordTs == -1 ? kBufferBytes : 128;
    const Clock::time_point tStart = Clock::now();
    Child child = StartChild(options);
    const std::string szRecvPath = child.szDir + "/rx.bin";
    const std::string szStatPath = "/proc/" + std::to_string(child.pid) + "/stat";

    WaitForText(child, "Press 'h' for help");
    if (!options.bIdle) {
        // Receiver recording to a file, then the gamma test (which starts the sender), then the device:
        // the sender answers the first transmit event of the enabled device.
        SendKeys(child, "R");
        WaitForText(child, "Please enter file to receive: ");
        SendKeys(child, "rx.bin\n");
        WaitForText(child, "(-1=All)");
        if (options.szPrbs.empty()) {
            SendKeys(child, std::to_string(options.nRecordTs) + "\ng");
            WaitForText(child, "Gamma Test Results are now reset to zero");
        } else {
            SendKeys(child, std::to_string(options.nRecordTs) + "\nx");
            WaitForText(child, "PRBS pattern: ");
            SendKeys(child, options.szPrbs + "\n");
            WaitForText(child, "PRBS checker is hunting for pattern sync");
        }
    }
    // The board's DMA engine is the thread that the enable starts.
    const std::vector<std::string> tasksBefore = TaskIds(child.pid);
    if (options.nNotify > 0) {
        SendKeys(child, "N");
        WaitForText(child, "Enter queue notification value");
        SendKeys(child, std::to_string(options.nNotify) + "\n");
        WaitForText(child, "New queue notification value is");
    } else {
        SendKeys(child, "e");
        WaitForText(child, "Enable g_hPhysDevs.hBurst");
    }
    std::string szEngineTask;
    for (const std::string& szId : TaskIds(child.pid)) {
        if (std::find(tasksBefore.begin(), tasksBefore.end(), szId) == tasksBefore.end()) szEngineTask = szId;
    }
    const std::string szEngineStat = "/proc/" + std::to_string(child.pid) + "/task/" + szEngineTask + "/stat";
    if (!options.bIdle) {
        WaitForBytes(child, szRecvPath, kSettleBuffers * cbPerBuffer, kStepTimeoutMs);
        if (options.szPrbs.empty()) {
            SendKeys(child, "G");
            WaitForText(child, "Gamma Test Results are now reset to zero", 2);
        } else {
            SendKeys(child, "c");
            WaitForText(child, "PRBS test Hwy[0] results are now reset to zero");
        }
    }
    // Counters at the start of the window.
    TakeCounters(child);

    const Clock::time_point t0 = Clock::now();
    const int64_t cbAtStart = FileBytes(szRecvPath);
    const CpuTicks cpu0 = ReadTicks(szStatPath);
    const CpuTicks engine0 = ReadTicks(szEngineStat);
    const uint64_t nWakeups0 = Wakeups(child.pid);
    size_t cbOutAtRecovery = 0;
    if (options.bFastClock && !options.bIdle) {
        WaitForBytes(child, szRecvPath, cbAtStart + options.nBuffers * cbPerBuffer, 3600 * 1000);
    } else if (options.nStallMs > 0) {
        const Clock::time_point tEndWindow = t0 + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(options.dSeconds));
        std::this_thread::sleep_for(std::chrono::duration<double>(options.dSeconds / 2));
        kill(child.pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.nStallMs));
        kill(child.pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(kRecoveryMs));
        cbOutAtRecovery = Output(child).size();
        SendKeys(child, "G");
        WaitForText(child, "Gamma Test Results are now reset to zero", 3);
        TakeCounters(child);
        std::this_thread::sleep_until(tEndWindow);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(options.dSeconds));
    }
    const Clock::time_point t1 = Clock::now();
    const int64_t cbAtEnd = FileBytes(szRecvPath);
    const CpuTicks cpu1 = ReadTicks(szStatPath);
    const CpuTicks engine1 = ReadTicks(szEngineStat);
    const uint64_t nWakeups1 = Wakeups(child.pid);
    const std::string szThreads = ThreadTicks(child.pid);

    if (!options.bIdle && options.szPrbs.empty()) {
        SendKeys(child, "U");
        WaitForText(child, "Hwy[0] TS255:");
    } else if (!options.bIdle) {
        // Per Li the eighth Li's lines end the results; per timeslot the count of the clean ones.
        const std::string szLast = options.szPrbs == "11" ? " timeslots in sync without errors" : "Li[7]: ";
        const size_t nBefore = CountText(Output(child), szLast);
        SendKeys(child, "X");
        WaitForText(child, szLast, nBefore + 1);
    }
    TakeCounters(child);
    // The summary says what scheduling the board's threads got.
    SendKeys(child, "W");
    WaitForText(child, kSchedulingLine);
    SendKeys(child, "q");
    const ChildEnd end = ChildFinish(child.pProcess, -1);
    const Clock::time_point tEnd = Clock::now();
    const int64_t cbTotal = FileBytes(szRecvPath);

    const std::string szOut = ReadText(child.szDir + "/out.txt");
    const std::string szErr = ReadText(child.szDir + "/err.txt");
    const double dWindow = Seconds(t1 - t0);
    const double dWall = Seconds(tEnd - tStart);
    const double dUser = end.dUserSeconds;
    const double dSys = end.dSysSeconds;
    const double dWindowCpu = TickSeconds((cpu1.nUser + cpu1.nSys) - (cpu0.nUser + cpu0.nSys));
    const double dEngineCpu = TickSeconds((engine1.nUser + engine1.nSys) - (engine0.nUser + engine0.nSys));
    const double dWindowBuffers = static_cast<double>(cbAtEnd - cbAtStart) / static_cast<double>(cbPerBuffer);
    const double dTotalBuffers = static_cast<double>(cbTotal) / static_cast<double>(cbPerBuffer);
    const double dRate = dWindowBuffers / dWindow;
    // With a stall the clean part of the window starts at the second report, one second after it.
    const size_t nFirst = options.nStallMs > 0 ? 1 : 0;
    const int64_t nUnderruns = ReportValue(szOut, kSendLine, nFirst + 1, " OUErrors:") -
                               ReportValue(szOut, kSendLine, nFirst, " OUErrors:");
    const int64_t nOverruns = ReportValue(szOut, kRecvLine, nFirst + 1, " OUErrors:") -
                              ReportValue(szOut, kRecvLine, nFirst, " OUErrors:");
    const LostFrames lostAfter = CountLostFrames(szOut, cbOutAtRecovery);
    const LostFrames lostAll = CountLostFrames(szOut, 0);
    const bool bPrbs = !options.szPrbs.empty();
    const int64_t nGammaErrors = options.bIdle || bPrbs ? 0 : GammaErrorSum(szOut);
    const PrbsFigures prbs = bPrbs ? PrbsResults(szOut) : PrbsFigures{};
    // The read-again rule's faults: events that found no data though none was missing, and receive events
    // the main event thread could not pass on.
    const auto nEmptyLines = static_cast<int64_t>(CountText(szOut, "Buffer contains no data, empty\n"));
    // The receive file's writer falling behind: its episodes, and the buffers the summary ('W') names.
    const auto nQueueFull = static_cast<int64_t>(CountText(szOut, "Recording queue full"));
    int64_t nNotRecorded = 0;
    const size_t nNotRecordedAt = szOut.rfind("Buffers not recorded  : ");
    if (nNotRecordedAt != std::string::npos) {
        nNotRecorded = std::strtoll(szOut.c_str() + nNotRecordedAt + std::strlen("Buffers not recorded  : "), nullptr, 10);
    }
    const auto nRepostFailed = static_cast<int64_t>(CountText(szOut, "not able to add event to burst receive queue"));
    const bool bExitOk = end.nExitStatus == 0;
    const bool bErrorLine = szOut.find("ERROR(") != std::string::npos;

    double dLoad[3] = {0, 0, 0};
    getloadavg(dLoad, 3);
    std::printf("clock: %s%s\n",
                options.bFastClock ? "fast" : options.bStrictClock ? "strict (8000 frames/s)" : "real (8000 frames/s)",
                options.bIdle ? ", idle" : "");
    if (!options.bIdle) {
        std::printf("recording: %s\n", options.nRecordTs == -1 ? "all timeslots" : "one timeslot");
    }
    if (options.nNotify > 0) std::printf("queue notification value: %d\n", options.nNotify);
    std::printf("load average at end: %.2f %.2f %.2f\n", dLoad[0], dLoad[1], dLoad[2]);
    std::printf("window: %.3f s, %.0f buffers\n", dWindow, dWindowBuffers);
    std::printf("window rate: %.1f buffers/s = %.1f x line rate\n", dRate, dRate / kLineBuffersPerSecond);
    std::printf("window CPU: %.2f s = %.2f%% of one core", dWindowCpu, 100.0 * dWindowCpu / dWindow);
    if (dWindowBuffers > 0) std::printf(", %.2f us per buffer", 1e6 * dWindowCpu / dWindowBuffers);
    std::printf("\nwindow CPU of the board's engine thread (%s): %.2f s = %.2f%% of one core\n",
                szEngineTask.empty() ? "not found" : szEngineTask.c_str(), dEngineCpu, 100.0 * dEngineCpu / dWindow);
    std::printf("window CPU of every other thread: %.2f s = %.2f%% of one core\n", dWindowCpu - dEngineCpu,
                100.0 * (dWindowCpu - dEngineCpu) / dWindow);
    std::printf("window wake-ups (voluntary context switches, all threads): %llu = %.0f a second\n",
                static_cast<unsigned long long>(nWakeups1 - nWakeups0),
                static_cast<double>(nWakeups1 - nWakeups0) / dWindow);
    std::printf("threads, whole run (tid:CPU s): %s\n", szThreads.c_str());
    std::printf("whole run: wall %.3f s, user %.3f s, sys %.3f s, CPU %.3f%% of one core\n", dWall, dUser, dSys,
                100.0 * (dUser + dSys) / dWall);
    if (dTotalBuffers > 0) {
        std::printf("whole run: %.0f buffers, %.3g CPU s per buffer\n", dTotalBuffers, (dUser + dSys) / dTotalBuffers);
    }
    std::printf("send underruns in window: %" PRId64 "%s\n", nUnderruns, options.bIdle ? " (nothing sends)" : "");
    std::printf("receive overruns in window: %" PRId64 "%s\n", nOverruns, options.bIdle ? " (nothing reads)" : "");
    if (!options.bIdle && !bPrbs) std::printf("gamma errors: %" PRId64 "\n", nGammaErrors);
    if (bPrbs) {
        std::printf("prbs %s: bits checked %" PRId64 ", bit errors %" PRId64 ", streams out of sync %" PRId64 "\n",
                    options.szPrbs.c_str(), prbs.nBits, prbs.nBitErrors, prbs.nNoSync);
    }
    if (!options.bIdle) {
        std::printf("lost-frames lines%s: %" PRId64 " naming %" PRId64 " frames\n",
                    options.nStallMs > 0 ? " after the recovery" : " in the whole run", lostAfter.nLines, lostAfter.nFrames);
    }
    if (options.nStallMs > 0) {
        std::printf("stall: SIGSTOP for %d ms at %.1f s of the window; counted again %d ms after SIGCONT\n",
                    options.nStallMs, options.dSeconds / 2, kRecoveryMs);
        std::printf("stall losses: send underruns %" PRId64 ", receive overruns %" PRId64
                    ", lost-frames lines %" PRId64 " naming %" PRId64 " frames\n",
                    ReportValue(szOut, kSendLine, 1, " OUErrors:") - ReportValue(szOut, kSendLine, 0, " OUErrors:"),
                    ReportValue(szOut, kRecvLine, 1, " OUErrors:") - ReportValue(szOut, kRecvLine, 0, " OUErrors:"),
                    lostAll.nLines - lostAfter.nLines, lostAll.nFrames - lostAfter.nFrames);
        std::printf("stall: frames the board lost (Recv OUErrUser) %" PRId64 "\n",
                    ReportValue(szOut, kRecvLine, 1, " OUErrUser:") - ReportValue(szOut, kRecvLine, 0, " OUErrUser:"));
    }
    const size_t nSchedAt = szOut.find(kSchedulingLine);
    if (nSchedAt != std::string::npos) {
        const size_t nFrom = nSchedAt + kSchedulingLine.size();
        std::printf("scheduling: %s\n", szOut.substr(nFrom, szOut.find('\n', nFrom) - nFrom).c_str());
    }
    std::printf("empty-buffer lines: %" PRId64 "\n", nEmptyLines);
    std::printf("failed re-posts to the burst receive queue: %" PRId64 "\n", nRepostFailed);
    std::printf("recording queue full: %" PRId64 " times, %" PRId64 " buffers not recorded\n", nQueueFull, nNotRecorded);
    for (size_t nPos = szErr.find("vboard: "); nPos != std::string::npos; nPos = szErr.find("vboard: ", nPos + 1)) {
        std::printf("%s\n", szErr.substr(nPos, szErr.find('\n', nPos) - nPos).c_str());
    }
    std::printf("exit status: %d%s\n", end.nSignal != 0 ? -1 : end.nExitStatus,
                bErrorLine ? " (an ERROR line was printed)" : "");
    if (options.bKeep) {
        std::printf("folder: %s\n", child.szDir.c_str());
    } else {
        for (const char* pszName : {"rx.bin", "out.txt", "err.txt", "board.scn", "VornBurstEx.log"}) {
            unlink((child.szDir + "/" + pszName).c_str());
        }
        rmdir(child.szDir.c_str());
    }
    // Idle, nobody sends or reads: underruns and overruns are what the board does then.
    const bool bDataClean =
        options.bIdle || (nUnderruns == 0 && nOverruns == 0 && nGammaErrors == 0 && lostAfter.nLines == 0 &&
                          (!bPrbs || (prbs.nBitErrors == 0 && prbs.nNoSync == 0 && prbs.nBits > 0)));
    // A stall's overruns drop the frames of receive events still queued: those events find nothing, and
    // that is the stall's, counted as its losses are. At the real rate every buffer is recorded; the fast
    // clock outruns any disk by design (its figure counts the recorded buffers only).
    const bool bClean =
        bExitOk && !bErrorLine && bDataClean && (nEmptyLines == 0 || options.nStallMs > 0) && nRepostFailed == 0 &&
        (nNotRecorded == 0 || options.bFastClock);
    return bClean ? 0 : 1;
}
