// Process entry point of the Burst device exerciser.
// SPDX-License-Identifier: MIT
#include "console/driver.h"
#include "platform/osa.h"

int main(int argc, char** argv) {
    // A standard stream the process was started without is the null device, so that no file the
    // program opens (the log) takes its place.
    OsaProcessStandardStreams();
    // 1 ms steps keep the console's pauses and the driver's millisecond steps as short as the program
    // means them (Windows would step in its 15.6 ms tick).
    OsaProcessFineTimer();
    return DemoMain(argc, argv);
}
