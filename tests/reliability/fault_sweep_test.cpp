// Fault sweep: every driver call the program makes fails once, at its first call and at a later one,
// with the exit question answered n, answered y, and under /Q. The calls come from a plain session
// that runs every command, so a new call name is swept (or flagged) without anyone listing it.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/e2e.h"
#include "support/portable.h"

namespace {

constexpr const char* kFailCode = "0x80000002";   // "Invalid parameter": a plain failure with a text
const std::string kErrorLine = "ERROR(0X80000002 [0.0]) Invalid parameter \n";
const std::string kQuestion = "Do you want to exit (Y/N) ";
const std::string kPrompt = "Press 'h' for help\n";
constexpr int kRunTimeoutMs = 30000;   // a run that takes longer is killed and reported as a hang
constexpr int kWaitMs = 15000;         // for the question, the error or the end of one run
const std::string kNeverPrinted = "\x01 not printed \x01";

// What the program does with a failed call: ask the exit question after the ERROR line, print a line
// of its own (the call's result does not go to the result check), or nothing (result ignored).
enum class Outcome { kAsks, kOwnLine, kSilent };
enum class Answer { kNo, kYes, kNoPrompt };

// How to reach each call after start-up. First: keys after which the program makes the name's first
// call, null when that call is made during start-up. Later: keys that make the later call, counted
// from the first call after start-up (nLater); null: the last call of start-up. Every fault point
// lies after the last scripted key, so the question reads its answer from standard input.
struct Trigger {
    const char* pszName;
    const char* pszFirst;
    const char* pszLater;
    uint32_t nLater;
    Outcome outcome;
    const char* pszOwnLine;
};

// %SEND% stands for a looped 40000-byte send file; recv.bin lands in the run's folder.
const Trigger kTriggers[] = {
    {"ZemDrvConnectLib", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvReleaseLib", "", nullptr, 0, Outcome::kSilent, nullptr},
    {"ZemDrvGetAttributeValueSz", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvGetAttributeValueBool", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvGetAttributeValueUint32", nullptr, "t", 1, Outcome::kAsks, nullptr},
    {"ZemDrvGetAttributeValue", "t", "t", 2, Outcome::kAsks, nullptr},
    {"ZemDrvGetAttributeType", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvSetAttributeValueBool", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvSetAttributeValueUint32", nullptr, "N16\\r", 1, Outcome::kAsks, nullptr},
    {"ZemDrvCreateEvent", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvCreateEventQueue", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvWaitForSingleEvent", nullptr, nullptr, 0, Outcome::kSilent, nullptr},
    {"ZemDrvGetEventData", "f", "f", 2, Outcome::kAsks, nullptr},
    {"ZemDrvSetEventDataEx", "e", "e", 2, Outcome::kOwnLine,
     "DemoIdleFunction: not able to add event to burst receive queue, result 0x80000002\n"},
    {"ZemDrvOpenPhysicalDevice", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvEnable", nullptr, "e", 1, Outcome::kAsks, nullptr},
    {"ZemDrvDisable", "d", "dd", 2, Outcome::kAsks, nullptr},
    {"ZemDrvReset", "F", "F", 8, Outcome::kAsks, nullptr},
    {"ZemT1E1ForceResynch", "f", "f", 8, Outcome::kAsks, nullptr},
    {"ZemDrvCreatePipe", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvConnectPipe", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemDrvReadReg8", "i\\r", "i\\rk\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvReadReg16", "j\\r", "j\\rj\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvReadReg32", "m\\r", "m\\rm\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvWriteReg8", "I\\r\\r", "I\\r\\rK\\r\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvWriteReg16", "J\\r\\r", "J\\r\\rJ\\r\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvWriteReg32", "M\\r\\r", "M\\r\\rM\\r\\r", 2, Outcome::kAsks, nullptr},
    {"ZemDrvDbgDump", "T", "T+-b\\rB\\r", 5, Outcome::kSilent, nullptr},
    {"ZemDrvGetCurrentTime", "t", "t", 2, Outcome::kAsks, nullptr},
    {"ZemDrvEventCode2String", "f", "f", 2, Outcome::kOwnLine, "Invalid Event: "},
    {"ZemBrdSetClocks", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemE1SetConfiguration", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemT1E1SetLiMode", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemT1E1SetLineTermination", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemT1E1SetMonitorMode", nullptr, nullptr, 0, Outcome::kAsks, nullptr},
    {"ZemT1E1SetLineLoop", "p0", "p0", 8, Outcome::kAsks, nullptr},
    {"ZemT1E1GetLayer1Status", "l", "l", 8, Outcome::kAsks, nullptr},
    // A failing send inside the sender's step (its lock held, its file open) while the receiver records.
    {"ZemBurstSendData", "eRrecv.bin\\r\\rLS%SEND%\\ry", "eRrecv.bin\\r\\rLS%SEND%\\ry", 2, Outcome::kAsks, nullptr},
    // A failing read inside the receiver's step (its lock held, its file open) while a file is sent.
    {"ZemBurstReadDataEx", "eLS%SEND%\\ryRrecv.bin\\r\\r", "eLS%SEND%\\ryRrecv.bin\\r\\r", 2, Outcome::kAsks, nullptr},
};

// The shutdown sequence's own calls, made after every command: the start-up count is the count of a
// session that only quits, less these.
const std::map<std::string, uint32_t> kShutdownCalls = {{"ZemDrvDisable", 1}, {"ZemDrvReleaseLib", 1}};

// Every command once: start-up, data both ways, files both ways, gamma, statistics, registers, lines,
// notification, dumps, TSS, sleep, the zero buffer, help, an unknown key, quit.
std::string PlainSession(const std::string& sendFile) {
    return "ers\\w300;a"
           "Rrecv.bin\\r\\rvvVVLL"
           "S" + sendFile + "\\ry\\w300;a"
           "P0x12345678\\r\\w100;a"
           "rguUGa"
           "t\\w300;tzZ"
           "0i\\rI\\r\\rj\\rJ\\r\\rk\\rK\\r\\rm\\rM\\r\\r"
           "lfFp0N16\\rdeT+-b\\rB\\rC~5\\r}h9\\rq";
}

std::map<std::string, uint32_t> ReadCallCounts(const std::string& path) {
    std::map<std::string, uint32_t> counts;
    std::istringstream lines(ReadFileText(path));
    std::string name;
    uint32_t nCount = 0;
    while (lines >> name >> nCount) counts[name] = nCount;
    return counts;
}

std::map<std::string, uint32_t> CountCalls(const std::string& keys, const std::string& dir, const char* pszFile,
                                           E2eResult* pRun) {
    E2eOptions options;
    options.args = {"/TU", "/Z" + keys};
    const std::string path = dir + "/" + pszFile;
    options.env = {"ZEMSIM_CALLS=" + path};
    options.nTimeoutMs = kRunTimeoutMs;
    *pRun = RunProgram(options);
    return ReadCallCounts(path);
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

struct FaultPoint {
    const Trigger* pTrigger;
    uint32_t nCall;
    std::string keys;
};

const char* AnswerName(Answer answer) {
    return answer == Answer::kNo ? "answered n" : answer == Answer::kYes ? "answered y" : "under /Q";
}

// The program prints on the console first, then in the log: once the log holds the question, the
// thread that asked it is about to read its key.
bool WaitForLog(E2eProcess* pProcess, const std::string& text) {
    const std::string path = ProcessDir(pProcess) + "/VornBurstEx.log";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (ReadFileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until the program has ended (its standard output closed) or the deadline passed.
void WaitForEnd(E2eProcess* pProcess) { WaitForOutput(pProcess, kNeverPrinted, kWaitMs); }

E2eResult RunFaultPoint(const FaultPoint& point, Answer answer) {
    const Trigger& trigger = *point.pTrigger;
    E2eOptions options;
    options.args = {"/TU"};
    if (answer == Answer::kNoPrompt) options.args.push_back("/Q");
    options.args.push_back("/Z" + point.keys);
    options.scenario = std::string("result ") + trigger.pszName + " " + kFailCode + " " + std::to_string(point.nCall) + "\n";
    options.nTimeoutMs = kRunTimeoutMs;
    E2eProcess* pProcess = StartProgram(options);
    // Standard input stays open until the fault has shown, so that the program does not read the
    // 'q' of exhausted input before it; the answer is the next key after the question.
    switch (trigger.outcome) {
    case Outcome::kAsks:
        if (answer == Answer::kNoPrompt) {
            if (WaitForOutput(pProcess, kErrorLine, kWaitMs)) WaitForEnd(pProcess);
        } else if (WaitForOutput(pProcess, kQuestion, kWaitMs) && WaitForLog(pProcess, kQuestion)) {
            if (answer == Answer::kNo) {
                SendKeys(pProcess, "n");
                break;
            }
            // The question reads its key right after writing the log; a key that still comes before
            // goes to the command reader, which echoes it, and the next 'y' is the question's.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            for (size_t nEchoes = 1; std::chrono::steady_clock::now() < deadline; ++nEchoes) {
                SendKeys(pProcess, "y");
                if (!WaitForOutput(pProcess, "Key 'y' pressed\n", kWaitMs, nEchoes)) break;
            }
        }
        break;
    case Outcome::kOwnLine: WaitForOutput(pProcess, trigger.pszOwnLine, kWaitMs); break;
    case Outcome::kSilent: WaitForOutput(pProcess, kPrompt, kWaitMs); break;
    }
    return FinishProgram(pProcess);
}

void CheckRun(const FaultPoint& point, Answer answer, const E2eResult& run) {
    const Trigger& trigger = *point.pTrigger;
    std::ostringstream label;
    label << trigger.pszName << " call " << point.nCall << " failing, " << AnswerName(answer) << ", keys \""
          << point.keys << "\"";
    const std::string tail = run.out.size() > 3000 ? run.out.substr(run.out.size() - 3000) : run.out;
    SCOPED_TRACE(label.str() + "\n--- output (end):\n" + tail + "\n--- stderr:\n" + run.err);
    ExpectNoSanitizerReport(run);
    if (trigger.outcome == Outcome::kAsks) {
        EXPECT_NE(std::string::npos, run.out.find(kErrorLine)) << "no ERROR line on the console";
        EXPECT_NE(std::string::npos, run.log.find(kErrorLine)) << "no ERROR line in the log";
        const size_t nError = run.out.find(kErrorLine);
        if (answer == Answer::kNoPrompt) {
            EXPECT_EQ(std::string::npos, run.out.find(kQuestion)) << "/Q asked the question";
            EXPECT_EQ(1, run.nExitStatus);
        } else {
            // Other threads' lines may come between the two.
            EXPECT_NE(std::string::npos, run.out.find(kQuestion, nError == std::string::npos ? 0 : nError))
                << "no question after the ERROR line";
            EXPECT_EQ(answer == Answer::kYes ? 1 : 0, run.nExitStatus);
        }
        if (answer != Answer::kNo) {
            EXPECT_EQ(std::string::npos, run.out.find("\nExiting...\n")) << "the normal shutdown ran after an exit";
        }
        return;
    }
    EXPECT_EQ(std::string::npos, run.out.find("ERROR(")) << "an ignored result was reported";
    EXPECT_EQ(std::string::npos, run.out.find(kQuestion));
    if (trigger.outcome == Outcome::kOwnLine) {
        EXPECT_NE(std::string::npos, run.out.find(trigger.pszOwnLine)) << "missing: " << trigger.pszOwnLine;
    }
    EXPECT_EQ(0, run.nExitStatus);
}

const Trigger* FindTrigger(const std::string& name) {
    for (const Trigger& trigger : kTriggers) {
        if (name == trigger.pszName) return &trigger;
    }
    return nullptr;
}

}  // namespace

TEST(FaultSweep, EveryCallFailingFirstAndLaterEndsCleanlyWithEveryAnswer) {
#ifdef _WIN32
    GTEST_SKIP() << "the sweep runs with the Linux builds (plain, ASan, TSan); under Wine it would take most of an hour";
#endif
    const auto started = std::chrono::steady_clock::now();
    const std::string filesDir = MakeTempDir();
    const std::string sendFile = filesDir + "/send.bin";
    std::string sendData(40000, '\0');
    for (size_t i = 0; i < sendData.size(); ++i) sendData[i] = static_cast<char>(i * 7);
    WriteFileText(sendFile, sendData);

    E2eResult plain;
    const std::map<std::string, uint32_t> calls = CountCalls(PlainSession(sendFile), filesDir, "plain.calls", &plain);
    ASSERT_EQ(0, plain.nExitStatus) << plain.out << plain.err;
    ASSERT_EQ(std::string::npos, plain.out.find("ERROR(")) << "the plain session must run without a failure\n"
                                                            << plain.out;
    ExpectNoSanitizerReport(plain);
    // Start-up, burst both ways, statistics, registers and lines: far more than a handful of names.
    ASSERT_GE(calls.size(), 30u) << ReadFileText(filesDir + "/plain.calls");

    E2eResult quitOnly;
    const std::map<std::string, uint32_t> quitCalls = CountCalls("q", filesDir, "quit.calls", &quitOnly);
    ASSERT_EQ(0, quitOnly.nExitStatus);

    std::vector<FaultPoint> points;
    for (const auto& [name, nCount] : calls) {
        const Trigger* pTrigger = FindTrigger(name);
        if (pTrigger == nullptr) {
            ADD_FAILURE() << "the program calls " << name << " (" << nCount
                          << " times in the plain session): add its trigger to kTriggers";
            continue;
        }
        const auto quit = quitCalls.find(name);
        const uint32_t nQuit = quit == quitCalls.end() ? 0 : quit->second;
        const auto shutdown = kShutdownCalls.find(name);
        const uint32_t nAtStart = nQuit - (shutdown == kShutdownCalls.end() ? 0 : shutdown->second);
        if ((pTrigger->pszFirst == nullptr) != (nAtStart > 0)) {
            ADD_FAILURE() << name << ": start-up makes " << nAtStart << " calls, which its trigger row does not expect";
            continue;
        }
        const auto keys = [&](const char* pszKeys) { return Replace(pszKeys ? pszKeys : "", "%SEND%", sendFile); };
        points.push_back({pTrigger, 1, keys(pTrigger->pszFirst)});
        if (pTrigger->pszLater != nullptr) {
            points.push_back({pTrigger, nAtStart + pTrigger->nLater, keys(pTrigger->pszLater)});
        } else if (nAtStart >= 2) {
            points.push_back({pTrigger, nAtStart, ""});
        }
    }

    // ThreadSanitizer lets a process's threads run on for a second at its exit, to catch late races;
    // over some 200 runs that second would be most of the sweep. The runs here keep 50 ms of it; every
    // other end-to-end test keeps the whole second.
    const char* pszTsanOptions = std::getenv("TSAN_OPTIONS");
    struct RestoreTsanOptions {
        std::string value;
        ~RestoreTsanOptions() { TestSetEnv("TSAN_OPTIONS", value.c_str()); }
    } restore{pszTsanOptions != nullptr ? pszTsanOptions : ""};
    TestSetEnv("TSAN_OPTIONS", (restore.value + ":atexit_sleep_ms=50").c_str());
    // VORN_SWEEP_ONLY=NAME sweeps one call name (to reproduce a finding); the figures are then partial.
    const char* pszOnly = std::getenv("VORN_SWEEP_ONLY");
    size_t nRuns = 0;
    for (const FaultPoint& point : points) {
        if (pszOnly != nullptr && *pszOnly != '\0' && point.pTrigger->pszName != std::string(pszOnly)) continue;
        std::vector<Answer> answers = {Answer::kNo, Answer::kYes, Answer::kNoPrompt};
        // No question is asked for these, so answering y changes nothing: n and /Q show everything.
        if (point.pTrigger->outcome != Outcome::kAsks) answers = {Answer::kNo, Answer::kNoPrompt};
        for (Answer answer : answers) {
            CheckRun(point, answer, RunFaultPoint(point, answer));
            ++nRuns;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "fault sweep: " << calls.size() << " call names, " << points.size() << " fault points, " << nRuns
              << " runs in " << seconds << " s\n";
    RecordProperty("CallNames", static_cast<int>(calls.size()));
    RecordProperty("FaultPoints", static_cast<int>(points.size()));
    RecordProperty("Runs", static_cast<int>(nRuns));
}
