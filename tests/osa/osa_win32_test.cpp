// The Windows OS layer: its side of the tests written once for both platforms (osa_platform.h), files
// and NUL as input, and a real console (extended keys, the end of a script, Ctrl-C at a key read).
// SPDX-License-Identifier: MIT
#include <windows.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "osa_child.h"
#include "osa_common.h"
#include "osa_platform.h"
#include "platform/osa.h"
#include "support/child_process.h"
#include "support/portable.h"
#include "win32/osa_win32.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 20s;

// ---- Child mode (osa_child.h): 'i' prints "k<standard input is a console 0/1>", 'e' nothing.

void PrintInputIsConsole(void) { OsaChildPrint("k%d\n", OsaWin32InputIsConsole() ? 1 : 0); }

const OsaChildPlatform kPlatform = {PrintInputIsConsole, nullptr, OsaWin32ConsoleKeys};
const int g_nChildMode = OsaRunChildIfAsked(kPlatform);

// ---- Parent side ----

// The child writes text mode: CR LF line ends. The expectations are written with LF.
std::string WithoutCr(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

HANDLE OpenInheritable(const std::string& path, DWORD nAccess, DWORD nDisposition) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    return CreateFileA(path.c_str(), nAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, nDisposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

OsaChildResult RunWithFile(const std::string& ops, const std::string& path) {
    HANDLE hFile = OpenInheritable(path, GENERIC_READ, OPEN_EXISTING);
    if (hFile == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    OsaChild child = OsaTestStartChild(ops, nullptr, reinterpret_cast<intptr_t>(hFile));
    CloseHandle(hFile);
    return OsaTestFinishChild(child);
}

// The console this process is attached to, when it has one (a terminal under Wine, a console window
// on Windows). Keys are put into its input buffer as if typed.
struct Console {
    HANDLE hInput = INVALID_HANDLE_VALUE;
    Console() { hInput = OpenInheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING); }
    ~Console() {
        if (Available()) CloseHandle(hInput);
    }
    bool Available() const {
        DWORD nMode = 0;
        return hInput != INVALID_HANDLE_VALUE && GetConsoleMode(hInput, &nMode) != 0;
    }
    DWORD Mode() const {
        DWORD nMode = 0;
        GetConsoleMode(hInput, &nMode);
        return nMode;
    }
    bool WaitForMode(DWORD nWant) const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (Mode() != nWant) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // One key press: its character (0 for keys without one), virtual key, scan code and state.
    void Press(char c, WORD nVirtualKey, WORD nScanCode, DWORD nState = 0) const {
        INPUT_RECORD records[2] = {};
        for (int i = 0; i < 2; ++i) {
            KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            records[i].EventType = KEY_EVENT;
            key.bKeyDown = i == 0 ? TRUE : FALSE;
            key.wRepeatCount = 1;
            key.wVirtualKeyCode = nVirtualKey;
            key.wVirtualScanCode = nScanCode;
            key.uChar.AsciiChar = c;
            key.dwControlKeyState = nState;
        }
        DWORD nWritten = 0;
        EXPECT_NE(0, WriteConsoleInputA(hInput, records, 2, &nWritten));
        EXPECT_EQ(2u, nWritten);
    }
    void Type(const std::string& text) const {
        for (const char c : text) {
            const SHORT nKey = VkKeyScanA(c);
            Press(c, static_cast<WORD>(nKey & 0xFF), static_cast<WORD>(MapVirtualKeyA(nKey & 0xFF, MAPVK_VK_TO_VSC)));
        }
    }
};

// The tests that type into the console: skipped without one; its input is emptied first, and its mode
// kept to compare with the mode the child leaves.
class OsaWin32Console : public ::testing::Test {
protected:
    void SetUp() override {
        if (!console.Available()) {
            GTEST_SKIP() << "no console attached: run the suite in a terminal (the Windows CI runs it under script)";
        }
        FlushConsoleInputBuffer(console.hInput);
        nModeBefore = console.Mode();
    }
    // A child that reads the console.
    OsaChild StartOnConsole(const char* pszOps, const char* pszScript = nullptr) const {
        return OsaTestStartChild(pszOps, pszScript, reinterpret_cast<intptr_t>(console.hInput));
    }
    Console console;
    DWORD nModeBefore = 0;
};

}  // namespace

OsaChildResult OsaTestRunWithPipe(const std::string& ops, const char* pszScript, const std::string& stdinText,
                                  bool bKeepOpen) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (CreatePipe(&hRead, &hWrite, &attributes, 1 << 16) == 0) return {};
    SetHandleInformation(hWrite, HANDLE_FLAG_INHERIT, 0);
    OsaChild child = OsaTestStartChild(ops, pszScript, reinterpret_cast<intptr_t>(hRead));
    CloseHandle(hRead);
    if (!stdinText.empty()) {
        DWORD cbWritten = 0;
        EXPECT_NE(0, WriteFile(hWrite, stdinText.data(), static_cast<DWORD>(stdinText.size()), &cbWritten, nullptr));
        EXPECT_EQ(stdinText.size(), cbWritten);
    }
    if (!bKeepOpen) CloseHandle(hWrite);
    OsaChildResult result = OsaTestFinishChild(child);
    if (bKeepOpen) CloseHandle(hWrite);
    return result;
}

std::string OsaTestLines(const std::string& text) { return WithoutCr(text); }

uint64_t OsaTestThreadId(void) { return GetCurrentThreadId(); }

std::string OsaTestSelfPath(void) {
    char szSelf[MAX_PATH * 2] = {};
    if (GetModuleFileNameA(nullptr, szSelf, sizeof(szSelf)) == 0) return "";
    return szSelf;
}

std::string OsaTestMakeFolder(void) {
    static std::atomic<unsigned> s_nCounter{0};
    char szTemp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof(szTemp), szTemp);
    const std::string dir = std::string(szTemp) + "osa_child_" + std::to_string(GetCurrentProcessId()) + "_" +
                            std::to_string(s_nCounter++);
    return CreateDirectoryA(dir.c_str(), nullptr) != 0 ? dir : "";
}

const OsaTestPlatform kOsaTestPlatform = {
    "k0\n",   // a pipe is not a console
    '\b',     // the backspace key
    {
        {32535215999ll, 3000, 11, 31, 23, 59, 59},
        {32535216000ll, 0, 0, 0, 0, 0, 0},  // the C library's limit
    },
};


TEST(OsaWin32Input, FileAndNulAreReadAsStreamsToTheirEnd) {
    char szTemp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof(szTemp), szTemp);
    const std::string path = std::string(szTemp) + "osa_input_" + std::to_string(GetCurrentProcessId()) + ".txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "ab\r\n\xe0H";
    }
    OsaChildResult result = RunWithFile("iccccccc", path);
    DeleteFileA(path.c_str());
    EXPECT_EQ(0, result.nExitStatus);
    // Bytes of a file are keys as they are: 0xE0 is no extended-key prefix here.
    EXPECT_EQ("k0\nc97\nc98\nc13\nc224\nc72\nc113\nc113\n", result.out);

    // NUL is a character device, not a console: it reads as an ended input.
    result = RunWithFile("ics8c", "NUL");
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ("k0\nc113\n\ns[]\nc113\n", result.out);
}

// An extended key (0xE0 or 0 and its scan code from _getch) is one key, Escape, that runs no command.
TEST_F(OsaWin32Console, KeysComeOneByOneWithAnExtendedKeyAsOneEscape) {
    console.Type("a");
    console.Press('\r', VK_RETURN, 0x1C);
    console.Press(0, VK_UP, 0x48, ENHANCED_KEY);
    console.Press(0, VK_DELETE, 0x53, ENHANCED_KEY);
    console.Type("hi");
    console.Press('\b', VK_BACK, 0x0E);
    console.Type("o");
    console.Press('\r', VK_RETURN, 0x1C);
    console.Type("z");
    OsaChild child = StartOnConsole("iccccs16ce");
    const OsaChildResult result = OsaTestFinishChild(child);
    EXPECT_FALSE(result.bTimedOut);
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ("k1\nc97\nc13\nc27\nc27\nhi\b \bo\ns[ho]\nc122\n", result.out);
    EXPECT_EQ("", result.err);
    // Nothing is left changed, whichever way the program ends.
    EXPECT_EQ(nModeBefore, console.Mode());
}

TEST_F(OsaWin32Console, EndOfScriptFallsBackToTheConsole) {
    console.Type("k");
    OsaChild child = StartOnConsole("iccE", "s\\w10;");
    const OsaChildResult result = OsaTestFinishChild(child);
    EXPECT_EQ(1, result.nExitStatus);
    EXPECT_EQ("k1\nc115\nc107\n", result.out);
}

TEST_F(OsaWin32Console, CtrlCAtAKeyReadIsKeyThree) {
    ASSERT_NE(0u, nModeBefore & ENABLE_PROCESSED_INPUT);
    OsaChild child = StartOnConsole("icc");
    // _getch turns processed input off while it waits; only then is Ctrl-C a key and not a signal.
    ASSERT_TRUE(OsaTestWaitForOutput(child, "k1\n"));
    ASSERT_TRUE(console.WaitForMode(0)) << "the child never waited for a key";
    console.Press(3, 'C', 0x2E, LEFT_CTRL_PRESSED);
    console.Type("z");
    const OsaChildResult result = OsaTestFinishChild(child);
    EXPECT_FALSE(result.bTimedOut);
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ("k1\nc3\nc122\n", result.out);
    EXPECT_EQ(nModeBefore, console.Mode());
}

