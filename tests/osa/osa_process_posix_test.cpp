// SPDX-License-Identifier: MIT
// Requests to end the process on POSIX: the first is noted for the orderly end, a second ends at once,
// and a signal ignored at the start stays ignored. (The end-to-end runs check the names they print.)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include "platform/osa.h"

namespace {

TEST(OsaProcessDeathTest, FirstEndRequestIsNotedAndWakesTheWaiterSecondEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OsaProcessCatchEnd();
            raise(SIGTERM);
            if (OsaProcessEndRequested() != SIGTERM) _exit(3);
            if (OsaProcessWaitEnd() != SIGTERM) _exit(4);
            raise(SIGINT);   // the second request, of another kind, ends the process as that signal
            _exit(5);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST(OsaProcessDeathTest, SignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            OsaProcessCatchEnd();
            raise(SIGHUP);
            _exit(OsaProcessEndRequested() == 0 ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
