// SPDX-License-Identifier: MIT
// Requests to end the program: the first is noted for the orderly end, a second ends at once, and a
// signal ignored at the start stays ignored.
#include "core/end_signals.h"
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

TEST(EndSignalsDeathTest, FirstIsNotedAndWakesTheWaiterSecondEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DemoCatchEndRequests();
            raise(SIGTERM);
            if (DemoEndRequested() != SIGTERM) _exit(3);
            if (DemoWaitEndRequest() != SIGTERM) _exit(4);
            raise(SIGINT);   // the second request, of another kind, ends the process as that signal
            _exit(5);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST(EndSignalsDeathTest, SignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            DemoCatchEndRequests();
            raise(SIGHUP);
            _exit(DemoEndRequested() == 0 ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
