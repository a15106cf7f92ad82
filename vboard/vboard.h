// Virtual board hooks for tests and fuzz targets, and the board's own event codes. The program never
// includes this header: it sees only src/platform.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Event codes the board posts, known to ZemDrvEventCode2String whatever the object id.
constexpr int32_t kVbEventLossOfSignal = 0x101;
constexpr int32_t kVbEventSignalRegained = 0x102;
constexpr int32_t kVbEventLossOfFrame = 0x103;
constexpr int32_t kVbEventFrameRegained = 0x104;
constexpr int32_t kVbEventAis = 0x105;
constexpr int32_t kVbEventAisCleared = 0x106;
constexpr int32_t kVbEventRai = 0x107;
constexpr int32_t kVbEventRaiCleared = 0x108;
constexpr int32_t kVbEventLossOfMultiframe = 0x109;
constexpr int32_t kVbEventMultiframeRegained = 0x10A;
constexpr int32_t kVbEventBurstRx = 2;
constexpr int32_t kVbEventBurstTx = 3;
constexpr int32_t kVbEventBurstRxOverrun = 4;
constexpr int32_t kVbEventBurstTxUnderrun = 5;

// Parses scenario text (cb bytes, need not end in a terminator) without applying it. Returns false
// with "line N: reason" in *pError (when given) for the first line it refuses.
bool VbParseScenarioText(const char* pszText, size_t cb, std::string* pError);

// Ends any session as ZemDrvReleaseLib would (threads stopped, objects gone, no call-count file) and
// puts the board back in its state at process start. From then on the scenario comes from
// pszScenarioText, or from ZEMSIM_SCENARIO when it is null; it is read at the next call.
void VbTestReset(const char* pszScenarioText);

// Calls of one API name counted in the current session (0 for an unknown name).
uint32_t VbTestCallCount(const char* pszApiName);
