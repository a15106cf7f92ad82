// Program driver: start-up, the key loop and the orderly shutdown.
// SPDX-License-Identifier: MIT
#include "console/driver.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include "burst/exit_files.h"
#include "burst/receiver.h"
#include "burst/sender.h"
#include "console/dispatcher.h"
#include "console/start_locks.h"
#include "core/end_signals.h"
#include "core/options.h"
#include "core/output.h"
#include "core/result.h"
#include "core/switches.h"
#include "core/version.h"
#include "devices/devices.h"
#include "devices/line_config.h"
#include "events/event_thread.h"
#include "events/receive_thread.h"
#include "platform/osa.h"
#include "platform/zem_drv.h"
#include "stats/burst_stats.h"
#include "stats/stats_thread.h"
#include "measure/baseline.h"
#include "pattern/pattern_tests.h"
#include "results/results_file.h"
#include "results/results_writers.h"
#include "run/unattended.h"
#include "judge/verdict.h"

namespace {

constexpr uint32_t kStatusCannotConnect = 11;
constexpr uint32_t kStatusRevisionMismatch = 17;

void DemoPrintLibraryInfo(void) {
    char szVersion[256] = "";
    char szFileName[64] = "";
    int32_t bStatic = 0;
    DemoCheckCall("ZemDrvGetAttributeValueSz",
                  ZemDrvGetAttributeValueSz(ZEM_LIBRARY_HANDLE, ZEM_ATTR_LIB_VERSION, szVersion, 255));
    DemoCheckCall("ZemDrvGetAttributeValueBool",
                  ZemDrvGetAttributeValueBool(ZEM_LIBRARY_HANDLE, ZEM_ATTR_LIB_STATIC, &bStatic));
    DemoCheckCall("ZemDrvGetAttributeValueSz",
                  ZemDrvGetAttributeValueSz(ZEM_LIBRARY_HANDLE, ZEM_ATTR_LIB_FILENAME, szFileName,
                                            sizeof(szFileName)));
    // The library may leave a text unterminated when it fails; never print past the buffers.
    szVersion[sizeof(szVersion) - 1] = '\0';
    szFileName[sizeof(szFileName) - 1] = '\0';
    DemoPrint("Library version %s (filename %s, %s linked)\n", szVersion, szFileName, bStatic ? "static" : "dynamic");
}

void DemoConnectLibrary(void) {
    DemoPrint("Connecting lib...\n");
    const int32_t nResult = ZemDrvConnectLib();
    const uint32_t nStatus = ResultStatus(nResult);
    if (nStatus == kStatusCannotConnect || nStatus == kStatusRevisionMismatch) {
        if (nStatus == kStatusCannotConnect) {
            DemoPrint("Error: Could not connect to the ZEM library.\nPossible cause: ZEM Driver not loaded\n");
        } else {
            DemoPrint("Error: Mismatch between ZEM Driver revision and ZEM Library revision.\nRevisions must match.\n");
        }
        OsaConsoleExit();
        ZemDrvReleaseLib();
        DemoEndProcess(1);
    }
    DemoCheckCall("ZemDrvConnectLib", nResult);
}

void DemoSetUpDevices(void) {
    DemoPrint("DemoCreateEventQueue\n");
    DemoCreateEventQueue();
    DemoPrint("DemoCreatePhysicalDevices\n");
    DemoCreatePhysicalDevices();
    DemoPrint("Configuring E1/T1 devices...\n");
    DemoConfigureE1T1Devices();
    DemoPrint("Configured E1/T1 devices\n");
    DemoPrint("DemoEnablePhysicalDevices\n");
    DemoEnablePhysicalDevices();
    DemoSetClockSource();
    DemoPrint("DemoConnectDevices\n");
    DemoConnectDevices();
    DemoPrintBoardIdentity();
}

void DemoShutDown(void);

std::atomic<int32_t> s_bEnding{0};   // the orderly end began: on the console thread or the request's

// Without /X: a request to end (SIGTERM, Ctrl-C...) ends the program as an aborted run, while the
// console thread may be waiting for a key.
uint32_t DemoEndRequestWatch(void*) {
    const int32_t nRequest = DemoWaitEndRequest();
    if (g_bQuit.load() != 0 || s_bEnding.exchange(1) != 0) return 0;
    char szWhy[80];
    std::snprintf(szWhy, sizeof(szWhy), "%s ended the program", DemoEndRequestName(nRequest));
    const int nStatus = DemoRunEndAborted(szWhy);
    DemoShutDown();
    DemoEndProcess(nStatus);
}

// Returns 1 when a quit key ended the loop, 0 when another thread's exit path set the quit flag.
int32_t DemoRunKeyLoop(void) {
    while (g_bQuit.load() == 0) {
        const char key = static_cast<char>(OsaConsoleGetCh() & 0xFF);
        if (DemoProcessCommand(key) != 0) return 1;
    }
    return 0;
}

void DemoShutDown(void) {
    DemoPrint("Disable g_hPhysDevs.hBurst\n");
    ZemDrvDisable(g_hPhysDevs.hBurst, 0, 5000);
    OsaThreadSleep(100);
    // From the line that says so on, the program is ending: no other thread calls the driver, reports
    // a failure or asks. (While the device is being disabled the threads still report what fails, as
    // they always have.)
    g_bQuit.store(1);
    DemoPrint("\n");
    DemoPrint("Exiting...\n");
    const int32_t nHighways = g_Options.nBurstHighways;
    g_bThreadsRun.store(0);
    g_bStatsThread.store(0);
    g_bBurstStatsThread.store(0);
    for (int32_t i = 0; i < nHighways && i < kBurstHighways; ++i) {
        g_BurstReceiver[i].bRunning.store(0);
        g_BurstSender[i].bRunning.store(0);
    }
    OsaThreadSleep(250);
    OsaConsoleExit();
    ZemDrvReleaseLib();
}

}  // namespace

int DemoMain(int argc, char** argv) {
    const int32_t nLongOption = DemoFindLongOption(argc, argv);
    if (nLongOption == kDemoLongOptionVersion) {
        std::printf("VornBurstUsb %s\n", DemoVersion());
        std::fflush(stdout);
        return 0;
    }
    OsaConsoleInit();
    // The banner and the log's failure go the console's way, not the log's (there is none yet), and
    // through the console's buffer like every other text: a console that takes nothing never holds up
    // the start.
    DemoConsolePrint("VornBurstUsb %s - Vorn-8M-Usb Burst device exerciser\n", DemoVersion());
    DemoConsolePrint("Example program for Burst device.\n");
    DemoPatternTestsInstall();
    DemoResultsWritersInstall();
    if (nLongOption == kDemoLongOptionHelp) {
        DemoPrintUsage();
        OsaConsoleExit();
        return 0;
    }
    // The results record the arguments as the profiles expand them: what the run was given.
    DemoReadProfiles(&argc, &argv);
    DemoVerdictRecordArguments(argc, argv);
    DemoParseCommandLine(&g_Options, argc, argv);
    if (g_Options.nPrbsPattern != 0) g_pPatternTest = &kPrbsPatternTest;
    if (g_Options.pszInputScript != nullptr) OsaConsoleInput(g_Options.pszInputScript);
    // Before the log is opened (and emptied) and the results files replaced: another program's stay whole.
    if (!DemoTakeStartLocks(&g_Options)) {
        std::fflush(stdout);
        OsaConsoleExit();
        return 1;
    }
    if (!DemoOpenLog(g_Options.szLogFile)) {
        DemoConsolePrint("Couldn't open logfile %s\n", g_Options.szLogFile);
    }
    // From here on no older run's verdict can be read as this one's, whatever ends the process.
    DemoResultsAtStart();
    std::atexit(DemoCloseFiles);
    // Runs before DemoCloseFiles (the handlers run in reverse order), while the log is still open.
    std::atexit(DemoResultsAtExit);
    // Runs first of the three: what the receive file did not get reaches the results written at exit.
    std::atexit(DemoFinishRecording);
    DemoCatchEndRequests();
    DemoPrint("Log file is %s\n", g_Options.szLogFile);
    DemoSetupBegin();
    DemoPrintLibraryInfo();
    DemoConnectLibrary();
    DemoSetUpDevices();
    DemoSetupDone();
    // The measured period began with the program, before the Burst device was open to read its counters.
    DemoVerdictStartCounters();
    OsaThreadStart(DemoIdleFunction, nullptr);
    OsaThreadStart(DemoBurstReceiveFunction, nullptr);
    OsaThreadSleep(300);
    DemoPrint("\n");
    DemoPrint("Press 'h' for help\n");
    int nStatus = 0;
    if (g_Options.nTestSeconds > 0) {
        nStatus = DemoRunUnattended(DemoProcessCommand);
    } else {
        OsaThreadStart(DemoEndRequestWatch, nullptr);
        if (DemoRunKeyLoop() == 0 || s_bEnding.exchange(1) != 0) {
            // A failed call answered yes (or under /Q) is ending the process with status 1 on its own
            // thread, or a request to end is ending it in order: the shutdown must not run twice.
            for (;;) OsaThreadSleep(1000);
        }
        DemoFinishRecording();
        if (!DemoResultsAtQuit()) nStatus = 1;
    }
    DemoShutDown();
    DemoEndProcess(nStatus);
}
