// The OS layer on either platform: console input from a pipe, a key script before it, process end while
// a thread reads, console print, local time, upper-casing, sleep and threads. The platform's own
// facts come from osa_platform.h; its console, terminal and file tests are in its own file.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "osa_platform.h"
#include "platform/osa.h"
#include "support/child_process.h"
#include "support/portable.h"

namespace {

using namespace std::chrono_literals;
// Limit for each wait on a child, its output or a thread. A passing run does not use it up; it
// only keeps a hang from blocking the suite.
constexpr auto kDeadline = 20s;

void PrintF(const char* pszFormat, ...) OSA_PRINTF_FORMAT(1, 2);
void PrintF(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    OsaConsolePrintF(pszFormat, args);
    va_end(args);
}

// Both paths are derived from child.dir, so starting, waiting and finishing agree on the files
// without keeping the names in OsaChild.
std::string OutPath(const OsaChild& child) { return (std::filesystem::path(child.dir) / "out").string(); }
std::string ErrPath(const OsaChild& child) { return (std::filesystem::path(child.dir) / "err").string(); }

}  // namespace

// Starts this test program again, with the ops in its environment telling it to act as the child.
// Output goes to files in a fresh folder. If the folder or the process cannot be made, pProcess
// stays null, and OsaTestFinishChild turns that into a timed-out result. The caller still owns
// nStdin and closes its copy after the start.
OsaChild OsaTestStartChild(const std::string& ops, const char* pszScript, intptr_t nStdin) {
    OsaChild child;
    child.dir = OsaTestMakeFolder();
    if (child.dir.empty()) return child;
    ChildOptions options;
    options.program = OsaTestSelfPath();
    options.nStdin = nStdin;
    // Inherited settings of this family are dropped first, so the child sees only the ops and
    // script given here.
    options.dropEnv = {"VORN_OSA_"};
    options.env = {"VORN_OSA_CHILD=" + ops};
    // A null script leaves the variable unset, which is different from setting it to an empty
    // script.
    if (pszScript != nullptr) options.env.push_back(std::string("VORN_OSA_SCRIPT=") + pszScript);
    options.outPath = OutPath(child);
    options.errPath = ErrPath(child);
    std::string error;
    child.pProcess = ChildStart(options, &error);
    if (child.pProcess != nullptr) child.nPid = ChildId(child.pProcess);
    return child;
}

// Reads the whole output file again every 5 ms and looks for the text anywhere in it, after line
// ends are made LF. The search comes before the deadline check, so text already there is found at
// once.
bool OsaTestWaitForOutput(const OsaChild& child, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (OsaTestLines(OsaTestReadFile(OutPath(child))).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Waits for the end, then collects status and output and deletes the folder. Every started child
// should come through here, or its folder stays behind.
OsaChildResult OsaTestFinishChild(OsaChild& child) {
    OsaChildResult result;
    if (child.pProcess == nullptr) {
        result.bTimedOut = true;
        return result;
    }
    const ChildEnd end = ChildFinish(child.pProcess, static_cast<int>(std::chrono::milliseconds(kDeadline).count()));
    // Cleared so that a second call takes the early return above and does not finish the same
    // process twice.
    child.pProcess = nullptr;
    result.bTimedOut = end.bTimedOut;
    result.nSignal = end.nSignal;
    // A process ended by a signal has no exit status of its own, so the field keeps its initial
    // value.
    if (end.nSignal == 0) result.nExitStatus = end.nExitStatus;
    result.out = OsaTestLines(OsaTestReadFile(OutPath(child)));
    result.err = OsaTestLines(OsaTestReadFile(ErrPath(child)));
    // With an error_code, a folder that cannot be removed does not throw, and the result already
    // read is still returned.
    std::error_code error;
    std::filesystem::remove_all(child.dir, error);
    return result;
}

TEST(OsaConsole, PipeInputGivesKeysEchoedLinesAndThenQuit) {
    const std::string input = std::string("a\r\nhello world\r\n0123456789abcdefghij\nx") + kOsaTestPlatform.cEraseKey +
                              "y\r\nlast";
    // In the ops, 'c' reads one key and prints its code, and 's' with a number reads a line into a
    // buffer of that size. With s16 the twenty characters 0123456789abcdefghij are cut to fifteen,
    // leaving room for the terminator, and the rest does not leak into the next read. Once input
    // has ended, a line is empty and a key is 113, 'q'.
    const OsaChildResult result = OsaTestRunWithPipe("iccs16s16s260cs16s16cc", nullptr, input);
    EXPECT_FALSE(result.bTimedOut);
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ(std::string(kOsaTestPlatform.pszPipeInitLine) +   // a pipe is no terminal or console
                  "c97\nc13\n"      // CR LF is one Enter
                  "hello world\ns[hello world]\n"
                  "0123456789abcde\ns[0123456789abcde]\n"
                  "x\b \by\ns[y]\n"
                  "c108\n"
                  "ast\ns[ast]\n"   // the end of input ends the last line
                  "\ns[]\n"
                  "c113\nc113\n",
              result.out);
    EXPECT_EQ("", result.err);
}

TEST(OsaConsole, ScriptGoesBeforeStdinAndAMalformedEscapeWarnsOnce) {
    // Nine key reads: six literal characters from the script (x, backslash, q, z, backslash, r),
    // then k and Enter from the pipe, then the 'q' that stands for ended input.
    const OsaChildResult result = OsaTestRunWithPipe("ccccccccc", "x\\qz\\r", "k\n");
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ("c120\nc92\nc113\nc122\nc92\nc114\nc107\nc13\nc113\n", result.out);
    EXPECT_EQ("OsaConsoleInput: malformed escape at offset 1 (unknown escape); the rest of the script is taken "
              "literally\n",
              result.err);
}

TEST(OsaConsole, ProcessEndsWhileAThreadIsBlockedReadingStdin) {
    for (const char* pszOps : {"x", "X"}) {
        // The write end stays open with nothing written, so the read neither gets data nor sees an
        // end and is still blocked when the process exits.
        const OsaChildResult result = OsaTestRunWithPipe(pszOps, nullptr, "", true);
        EXPECT_FALSE(result.bTimedOut) << pszOps;
        EXPECT_EQ(3, result.nExitStatus) << pszOps;
        EXPECT_EQ("", result.err) << pszOps;
    }
}

TEST(OsaConsole, PrintFWritesEachCallInOnePiece) {
    const std::string longText(5000, 'L');
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 50;
    testing::internal::CaptureStdout();
    // A text of 5000 characters must come out whole, not cut to a buffer size.
    PrintF("%s|%d\n", longText.c_str(), 42);
    std::vector<std::thread> printers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        printers.emplace_back([&, t] {
            // Length and letter both follow from t: thread 2 prints 1300 times 'c'. The number
            // after the bar is thus enough to rebuild the whole line, and a piece of another call
            // inside it shows up.
            const std::string text(700 + static_cast<size_t>(t) * 300, static_cast<char>('a' + t));
            for (int i = 0; i < kLinesEach; ++i) PrintF("%s|%d\n", text.c_str(), t);
        });
    }
    for (std::thread& printer : printers) printer.join();
    std::istringstream lines(OsaTestLines(testing::internal::GetCapturedStdout()));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(longText + "|42", line);
    int nLines = 0;
    while (std::getline(lines, line)) {
        ++nLines;
        const size_t nBar = line.find('|');
        ASSERT_NE(std::string::npos, nBar) << line.substr(0, 40);
        const int t = std::atoi(line.c_str() + nBar + 1);
        // Checked before t is used to compute a string length, where a garbled number could ask
        // for a huge one.
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(std::string(700 + static_cast<size_t>(t) * 300, static_cast<char>('a' + t)), line.substr(0, nBar));
    }
    EXPECT_EQ(kThreads * kLinesEach, nLines);
}

TEST(OsaStd, LocalTimeConvertsFrom1970AndRejectsWhatItCannot) {
    // The expected fields are in UTC, so the machine's own time zone must not count.
    TestUseUtc();
    // Months count from 0, as in struct tm, and a year of 0 marks a time that must be refused. For
    // example, 31 * 86400 + 3661 is 31 days, one hour, one minute and one second after the start
    // of 1970: 1 February, 01:01:01.
    std::vector<OsaTestTime> cases = {
        {0, 1970, 0, 1, 0, 0, 0},
        {1, 1970, 0, 1, 0, 0, 1},
        {31 * 86400 + 3661, 1970, 1, 1, 1, 1, 1},
        {951782400, 2000, 1, 29, 0, 0, 0},
        {0x7FFFFFFFll + 1, 2038, 0, 19, 3, 14, 8},
        {0xFFFFFFFFll, 2106, 1, 7, 6, 28, 15},
        {4102444800ll, 2100, 0, 1, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0},
        {INT64_MIN, 0, 0, 0, 0, 0, 0},
        {INT64_MAX, 0, 0, 0, 0, 0, 0},
    };
    cases.insert(cases.end(), kOsaTestPlatform.timeLimits.begin(), kOsaTestPlatform.timeLimits.end());
    for (const OsaTestTime& c : cases) {
        const struct tm* pTm = OsaStdLocalTime(&c.nSeconds);
        if (c.nYear == 0) {
            EXPECT_EQ(nullptr, pTm) << c.nSeconds;
            continue;
        }
        ASSERT_NE(nullptr, pTm) << c.nSeconds;
        EXPECT_EQ(c.nYear - 1900, pTm->tm_year) << c.nSeconds;
        EXPECT_EQ(c.nMonth, pTm->tm_mon) << c.nSeconds;
        EXPECT_EQ(c.nDay, pTm->tm_mday) << c.nSeconds;
        EXPECT_EQ(c.nHour, pTm->tm_hour) << c.nSeconds;
        EXPECT_EQ(c.nMinute, pTm->tm_min) << c.nSeconds;
        EXPECT_EQ(c.nSecond, pTm->tm_sec) << c.nSeconds;
    }
    EXPECT_EQ(nullptr, OsaStdLocalTime(nullptr));
}

TEST(OsaStd, LocalTimeResultBelongsToTheCallingThread) {
    TestUseUtc();
    const int64_t nMine = 0;
    const struct tm* pMine = OsaStdLocalTime(&nMine);
    ASSERT_NE(nullptr, pMine);
    const int nMyYear = pMine->tm_year;
    const struct tm* pOther = nullptr;
    int nOtherYear = 0;
    std::thread([&] {
        const int64_t nOther = 951782400;
        pOther = OsaStdLocalTime(&nOther);
        // The year is copied while the thread still runs; its result may not outlive it, so
        // afterwards pOther is only compared, not read.
        if (pOther != nullptr) nOtherYear = pOther->tm_year;
    }).join();
    EXPECT_NE(pMine, pOther);
    // With one shared buffer the other thread's conversion would have turned this year into 100,
    // that is 2000.
    EXPECT_EQ(nMyYear, pMine->tm_year);
    EXPECT_EQ(70, nMyYear);
    EXPECT_EQ(100, nOtherYear);
}

TEST(OsaStd, StrUprUpperCasesAsciiOnlyInPlace) {
    struct {
        const char* pszIn;
        const char* pszWant;
    } cases[] = {
        {"", ""}, {"abc", "ABC"}, {"/tu", "/TU"}, {"MiXeD 09-_z{`@", "MIXED 09-_Z{`@"}, {"\xe9\xe0x", "\xe9\xe0X"},
    };
    for (auto& c : cases) {
        std::string text = c.pszIn;
        // The same pointer must come back, since callers may use the result in place of the
        // argument.
        EXPECT_EQ(text.data(), OsaStdStrUpr(text.data()));
        EXPECT_EQ(c.pszWant, text) << c.pszIn;
    }
    EXPECT_EQ(nullptr, OsaStdStrUpr(nullptr));
}

TEST(OsaThread, SleepReturnsAtOnceForZeroOrNegativeAndWaitsItsTimeOtherwise) {
    const auto start = std::chrono::steady_clock::now();
    OsaThreadSleep(-1);
    OsaThreadSleep(INT32_MIN);
    OsaThreadSleep(0);
    // Taken as unsigned, -1 would be a sleep of about 49 days, so a negative value has to be
    // caught before any conversion.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    for (int32_t nMs : {7, 7, 7, 30}) {
        const auto beforeSleep = std::chrono::steady_clock::now();
        OsaThreadSleep(nMs);
        // Only the lower bound is checked, because a busy system may wake the thread late.
        EXPECT_GE(std::chrono::steady_clock::now() - beforeSleep, std::chrono::milliseconds(nMs));
    }
}

TEST(OsaThread, StartRunsTheFunctionWithItsArgumentOnAnotherThread) {
    struct Run {
        std::promise<uint64_t> ran;
    } run;
    // The lambda captures nothing, so it converts to a plain function pointer; the promise reaches
    // it through pArg.
    auto pfn = [](void* pArg) -> uint32_t {
        static_cast<Run*>(pArg)->ran.set_value(OsaTestThreadId());
        return 0;
    };
    std::future<uint64_t> ran = run.ran.get_future();
    EXPECT_EQ(0, OsaThreadStart(pfn, &run));
    // Stops the test here if the thread never ran, as get() below would then wait without limit.
    ASSERT_EQ(std::future_status::ready, ran.wait_for(kDeadline));
    EXPECT_NE(OsaTestThreadId(), ran.get());
    EXPECT_NE(0, OsaThreadStart(nullptr, nullptr));
}
