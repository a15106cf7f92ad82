// SPDX-License-Identifier: MIT
// Requests to end the program from outside: the handlers only note them; a thread acts on them.
#include "core/end_signals.h"
#include "platform/osa.h"

void DemoCatchEndRequests(void) { OsaProcessCatchEnd(); }

int32_t DemoEndRequested(void) { return OsaProcessEndRequested(); }

const char* DemoEndRequestName(int32_t nRequest) { return OsaProcessEndName(nRequest); }

int32_t DemoWaitEndRequest(void) { return OsaProcessWaitEnd(); }
