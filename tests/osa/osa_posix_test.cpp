// The POSIX OS layer: its side of the tests written once for both platforms (osa_platform.h), the
// terminal (single keys, line editing, restored at every end) and a descriptor as a key source.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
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
#include "posix/osa_posix.h"
#include "support/child_process.h"
#include "support/portable.h"

namespace {


// ---- Child mode (osa_child.h): 'i' and 'e' print "t<terminal changed 0/1>".

void PrintTerminalChanged(void) { OsaChildPrint("t%d\n", OsaPosixTerminalChanged() ? 1 : 0); }

const OsaChildPlatform kPlatform = {PrintTerminalChanged, PrintTerminalChanged, OsaPosixConsoleKeys};
const int g_nChildMode = OsaRunChildIfAsked(kPlatform);

// ---- Parent side ----

// A pseudo terminal; the child gets the slave side as standard input.
struct Pty {
    int fdMaster = -1;
    int fdSlave = -1;
    Pty() {
        fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fdMaster < 0 || grantpt(fdMaster) != 0 || unlockpt(fdMaster) != 0) return;
        const char* pszSlave = ptsname(fdMaster);
        if (pszSlave != nullptr) fdSlave = open(pszSlave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (fdSlave >= 0) close(fdSlave);
        if (fdMaster >= 0) close(fdMaster);
    }
    tcflag_t LocalFlags() const {
        struct termios settings {};
        tcgetattr(fdSlave, &settings);
        return settings.c_lflag;
    }
};

}  // namespace

OsaChildResult OsaTestRunWithPipe(const std::string& ops, const char* pszScript, const std::string& stdinText,
                                  bool bKeepOpen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    OsaChild child = OsaTestStartChild(ops, pszScript, fds[0]);
    close(fds[0]);
    if (!stdinText.empty()) {
        EXPECT_EQ(static_cast<ssize_t>(stdinText.size()), write(fds[1], stdinText.data(), stdinText.size()));
    }
    if (!bKeepOpen) close(fds[1]);
    OsaChildResult result = OsaTestFinishChild(child);
    if (bKeepOpen) close(fds[1]);
    return result;
}

std::string OsaTestLines(const std::string& text) { return text; }

std::string OsaTestSelfPath(void) {
    char szSelf[PATH_MAX] = {};
    if (readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1) <= 0) return "";
    return szSelf;
}

std::string OsaTestMakeFolder(void) {
    std::string dirTemplate = testing::TempDir() + "osa_child_XXXXXX";
    return mkdtemp(dirTemplate.data()) != nullptr ? dirTemplate : "";
}

uint64_t OsaTestThreadId(void) { return static_cast<uint64_t>(pthread_self()); }

const OsaTestPlatform kOsaTestPlatform = {
    "t0\n",   // a pipe is no terminal: left as it is
    '\x7f',   // DEL, what a terminal's backspace key sends
    {
        {100000000000000000ll, 0, 0, 0, 0, 0, 0},  // past the largest year a struct tm holds
    },
};


TEST(OsaConsole, TerminalIsSingleKeyUntilRestoredAtEveryEnd) {
    struct {
        const char* pszName;
        const char* pszOps;
        int nSignal;  // sent once the child waits for its second key
        int nWantStatus;
    } cases[] = {
        {"console exit", "icec", 0, 0},
        {"normal end", "ic", 0, 0},
        {"exit status 1", "icE", 0, 1},
        {"SIGINT", "icc", SIGINT, -1},
        {"SIGTERM", "icc", SIGTERM, -1},
    };
    for (auto& c : cases) {
        Pty pty;
        ASSERT_GE(pty.fdSlave, 0) << "no pseudo terminal";
        const tcflag_t nBefore = pty.LocalFlags();
        ASSERT_EQ(static_cast<tcflag_t>(ICANON | ECHO | ISIG), nBefore & (ICANON | ECHO | ISIG));
        OsaChild child = OsaTestStartChild(c.pszOps, nullptr, pty.fdSlave);
        ASSERT_TRUE(OsaTestWaitForOutput(child, "t1\n")) << c.pszName;
        EXPECT_EQ(static_cast<tcflag_t>(ISIG), pty.LocalFlags() & (ICANON | ECHO | ISIG)) << c.pszName;
        // No Enter: a single key reaches the program at once.
        ASSERT_EQ(1, write(pty.fdMaster, "k", 1));
        ASSERT_TRUE(OsaTestWaitForOutput(child, "c107\n")) << c.pszName;
        if (c.nSignal != 0) kill(child.nPid, c.nSignal);
        if (std::string(c.pszOps).find('e') != std::string::npos) {
            // After OsaConsoleExit the terminal reads whole lines again.
            ASSERT_EQ(2, write(pty.fdMaster, "z\n", 2));
        }
        const OsaChildResult result = OsaTestFinishChild(child);
        EXPECT_FALSE(result.bTimedOut) << c.pszName;
        EXPECT_EQ(c.nWantStatus, result.nExitStatus) << c.pszName;
        EXPECT_EQ(c.nSignal, result.nSignal) << c.pszName;
        EXPECT_EQ(nBefore, pty.LocalFlags()) << c.pszName;
        EXPECT_EQ("", result.err) << c.pszName;
    }
}

TEST(OsaConsole, FdSourceGivesBytesThenEndOfInput) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    ASSERT_EQ(4, write(fds[1], "x\r\ny", 4));
    close(fds[1]);
    OsaKeyCore core;
    OsaKeyCoreSetup(core, OsaPosixReadFd, reinterpret_cast<void*>(static_cast<intptr_t>(fds[0])), nullptr, nullptr);
    for (int32_t nWant : {int32_t{'x'}, 13, int32_t{'y'}, int32_t{'q'}, int32_t{'q'}}) EXPECT_EQ(nWant, OsaKeyCoreGetCh(core));
    close(fds[0]);
    // A descriptor that cannot be read is an ended input.
    EXPECT_EQ(kOsaEndOfInput, OsaPosixReadFd(reinterpret_cast<void*>(static_cast<intptr_t>(fds[0]))));
}

TEST(OsaConsole, TerminalLineIsEditedWithBackspaceAndEndsAtEnter) {
    Pty pty;
    ASSERT_GE(pty.fdSlave, 0) << "no pseudo terminal";
    OsaChild child = OsaTestStartChild("is16c", nullptr, pty.fdSlave);
    ASSERT_TRUE(OsaTestWaitForOutput(child, "t1\n"));
    // What an operator types: DEL is the backspace key, Enter sends CR.
    ASSERT_EQ(7, write(pty.fdMaster, "ab\x7f" "c\rq\r", 7));
    const OsaChildResult result = OsaTestFinishChild(child);
    EXPECT_EQ(0, result.nExitStatus);
    EXPECT_EQ("t1\nab\b \bc\ns[ac]\nc113\n", result.out);
    EXPECT_EQ("", result.err);
}
