// Driver library calls the program makes: our own declarations of the board driver's API.
// Every call returns a signed 32-bit result code; negative means failure.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

using ZEM_RESULT = int32_t;
using ZEM_HANDLE = int32_t;

constexpr ZEM_HANDLE ZEM_LIBRARY_HANDLE = -2;  // pseudo handle of the library itself
constexpr int32_t ZEM_FALSE = 0;
constexpr int32_t ZEM_TRUE = 1;
constexpr int32_t ZEM_WAIT_FOREVER = -1;

// Attribute numbers used by the program.
enum ZemAttribute : uint32_t {
    ZEM_ATTR_LIB_VERSION = 9,            // library handle: version text
    ZEM_ATTR_LIB_FILENAME = 11,          // library handle: file name
    ZEM_ATTR_LIB_STATIC = 12,            // library handle: statically linked
    ZEM_ATTR_BRD_SERIAL = 9,             // controller: serial number text
    ZEM_ATTR_BRD_BUILD = 10,             // controller: build number text
    ZEM_ATTR_BRD_CPLD = 12,              // controller: CPLD build text
    ZEM_ATTR_BRD_MONITOR_ONLY = 39,      // controller boolean
    ZEM_ATTR_BURST_NOTIFY = 10,          // Burst: queue notification value 1-32
    ZEM_ATTR_BURST_FRAMEREF = 37,        // Burst: 16-byte frame reference record
    ZEM_ATTR_BURST_RX_INT_OFF = 66,      // Burst boolean
    ZEM_ATTR_BURST_TX_INT_OFF = 67,      // Burst boolean
    ZEM_ATTR_LI_RX_THRESHOLD = 17,       // line interface: receive threshold mV
    ZEM_ATTR_LI_AMPLIFIER = 19,          // line interface: front-end amplifier
};

// Device types.
enum ZemDeviceType : uint32_t { ZEM_DEVTYPE_LI = 17, ZEM_DEVTYPE_QUAD_LI = 28, ZEM_DEVTYPE_BURST = 43 };

// Line termination and loop modes of the line interfaces.
enum ZemT1E1Mode : int32_t {
    ZEM_T1E1_TERM_120_OHM = 0,
    ZEM_T1E1_TERM_100_OHM = 1,
    ZEM_T1E1_TERM_75_OHM = 2,
    ZEM_T1E1_TERM_HIGHZ = 3,
    ZEM_T1E1_LOOPS_OFF = 0,
};

// Burst event codes.
enum ZemBurstEventCode : int32_t { ZEM_BURST_EVENT_RX = 2, ZEM_BURST_EVENT_TX = 3 };

// Event record handed out by ZemDrvGetEventData.
struct EventData {
    uint64_t timeStamp;    // 100 ns units since 1601-01-01
    uint32_t deviceType;   // 17 line interface, 43 Burst, ...
    int32_t deviceIndex;
    uint32_t objectId;
    int32_t eventCode;
    int32_t nSourceId;     // Burst highway
    int32_t eventData;
};
static_assert(sizeof(EventData) == 32, "driver record layout");
static_assert(offsetof(EventData, timeStamp) == 0 && offsetof(EventData, deviceType) == 8 &&
                  offsetof(EventData, deviceIndex) == 12 && offsetof(EventData, objectId) == 16 &&
                  offsetof(EventData, eventCode) == 20 && offsetof(EventData, nSourceId) == 24 &&
                  offsetof(EventData, eventData) == 28,
              "driver record layout");

// Line configuration records taken by ZemE1SetConfiguration / ZemT1SetConfiguration.
// Offsets and widths are fixed by the driver; 32-bit words little-endian.
struct E1Config {
    uint32_t nLineCodeRx;       // 0
    uint32_t nLineCodeTx;       // 4
    uint32_t nFrameFormatRx;    // 8
    uint32_t nFrameFormatTx;    // 12
    uint32_t nReserved16;       // 16
    uint16_t nSignalling;       // 20: 0x1F03
    uint16_t nReserved22;       // 22
    uint32_t anReserved24[2];   // 24, 28
    uint32_t nEnable32;         // 32: 1
    uint32_t anReserved36[2];   // 36, 40
    uint32_t nPulseShape;       // 44: 0x000A150A
    uint32_t nReserved48;       // 48
    uint32_t bRxEqualizer;      // 52
};

struct T1Config {
    uint32_t nReserved0;        // 0
    uint32_t nLineCodeRx;       // 4
    uint32_t nLineCodeTx;       // 8
    uint32_t nFrameFormat;      // 12
    uint32_t nEnable16;         // 16: 1
    uint32_t anReserved20[2];   // 20, 24
    uint32_t nEnable28;         // 28: 1
    uint32_t anReserved32[3];   // 32, 36, 40
    uint32_t nPulseShape;       // 44: 0x000A150A
    uint32_t nReserved48;       // 48
    uint32_t bRxEqualizer;      // 52
    uint32_t nReserved56;       // 56
};

// Frame reference record, attribute 37 of the Burst device.
struct ZemFrameRefRecord {
    uint64_t nCounter;  // frames received since the library was connected
    uint64_t nTime;     // driver time of the last frame
};

// The layouts above are the driver's.
static_assert(sizeof(E1Config) == 56, "driver record layout");
static_assert(sizeof(T1Config) == 60, "driver record layout");
static_assert(offsetof(E1Config, nSignalling) == 20 && offsetof(E1Config, nReserved22) == 22 &&
                  offsetof(E1Config, nEnable32) == 32 && offsetof(E1Config, nPulseShape) == 44 &&
                  offsetof(E1Config, bRxEqualizer) == 52,
              "driver record layout");
static_assert(offsetof(T1Config, nFrameFormat) == 12 && offsetof(T1Config, nEnable28) == 28 &&
                  offsetof(T1Config, nPulseShape) == 44 && offsetof(T1Config, bRxEqualizer) == 52 &&
                  offsetof(T1Config, nReserved56) == 56,
              "driver record layout");
static_assert(sizeof(ZemFrameRefRecord) == 16 && offsetof(ZemFrameRefRecord, nTime) == 8,
              "driver record layout");

extern "C" {
ZEM_RESULT ZemDrvConnectLib(void);
ZEM_RESULT ZemDrvReleaseLib(void);

ZEM_RESULT ZemDrvGetAttributeValueSz(ZEM_HANDLE hObject, uint32_t nAttribute, char* pszOut, uint32_t cbCapacity);
ZEM_RESULT ZemDrvGetAttributeValueBool(ZEM_HANDLE hObject, uint32_t nAttribute, int32_t* pbOut);
ZEM_RESULT ZemDrvGetAttributeValueUint32(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t* pnOut);
ZEM_RESULT ZemDrvGetAttributeValue(ZEM_HANDLE hObject, uint32_t nAttribute, void* pOut, uint32_t cbSize,
                                   uint32_t* pcbReturned);
ZEM_RESULT ZemDrvGetAttributeType(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t* pnType, uint32_t* pcbSize,
                                  uint32_t* pnFlags);
ZEM_RESULT ZemDrvSetAttributeValueBool(ZEM_HANDLE hObject, uint32_t nAttribute, int32_t bValue);
ZEM_RESULT ZemDrvSetAttributeValueUint32(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t nValue);

ZEM_RESULT ZemDrvCreateEvent(ZEM_HANDLE* phEvent);
ZEM_RESULT ZemDrvCreateEventQueue(uint32_t nEntries, ZEM_HANDLE hEvent, ZEM_HANDLE* phQueue);
ZEM_RESULT ZemDrvWaitForSingleEvent(ZEM_HANDLE hEvent, int32_t nTimeoutMs);
ZEM_RESULT ZemDrvGetEventData(ZEM_HANDLE hQueue, EventData* pEvent);
ZEM_RESULT ZemDrvSetEventDataEx(ZEM_HANDLE hQueue, uint32_t deviceType, int32_t deviceIndex, uint32_t objectId,
                                int32_t eventCode, int32_t nSourceId, int32_t eventData, uint32_t nTimeLow,
                                uint32_t nTimeHigh);

ZEM_RESULT ZemDrvOpenPhysicalDevice(ZEM_HANDLE hParent, uint32_t nDeviceType, uint32_t nIndex, uint32_t nIndex2,
                                    ZEM_HANDLE hQueue, ZEM_HANDLE* phDevice);
ZEM_RESULT ZemDrvEnable(ZEM_HANDLE hObject, uint32_t nReserved, int32_t nTimeoutMs);
ZEM_RESULT ZemDrvDisable(ZEM_HANDLE hObject, uint32_t nReserved, int32_t nTimeoutMs);
ZEM_RESULT ZemDrvReset(ZEM_HANDLE hLi);
ZEM_RESULT ZemT1E1ForceResynch(ZEM_HANDLE hLi);

ZEM_RESULT ZemDrvCreatePipe(uint32_t cbSize, ZEM_HANDLE* phPipe);
ZEM_RESULT ZemDrvConnectPipe(ZEM_HANDLE hPipe, uint32_t nDirection, ZEM_HANDLE hLi, int32_t nChannel,
                             const uint8_t* pMap, uint32_t cbMap);

ZEM_RESULT ZemDrvReadReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint8_t* pnValue);
ZEM_RESULT ZemDrvReadReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint16_t* pnValue);
ZEM_RESULT ZemDrvReadReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t* pnValue);
ZEM_RESULT ZemDrvWriteReg8(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue);
ZEM_RESULT ZemDrvWriteReg16(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue);
ZEM_RESULT ZemDrvWriteReg32(ZEM_HANDLE hObject, uint32_t nAddress, uint32_t nValue);
ZEM_RESULT ZemDrvDbgDump(ZEM_HANDLE hObject, uint32_t nCode);

ZEM_RESULT ZemDrvGetCurrentTime(uint64_t* pnTime);
ZEM_RESULT ZemDrvResultCode2String(uint32_t nReserved, ZEM_RESULT nCode, uint32_t cbCapacity, char* pszOut);
ZEM_RESULT ZemDrvEventCode2String(uint32_t nObjectId, int32_t nEventCode, uint32_t cbCapacity, char* pszOut);

ZEM_RESULT ZemBrdSetClocks(ZEM_HANDLE hController, uint32_t nClockId, int32_t nSource);
ZEM_RESULT ZemBrdTssConstByte(ZEM_HANDLE hTss, uint8_t nHighway, uint8_t nChannel, uint8_t nByte);

ZEM_RESULT ZemE1SetConfiguration(ZEM_HANDLE hLi, const E1Config* pConfig);
ZEM_RESULT ZemT1SetConfiguration(ZEM_HANDLE hLi, const T1Config* pConfig);
ZEM_RESULT ZemT1E1SetLiMode(ZEM_HANDLE hLi, int32_t nMode);
ZEM_RESULT ZemT1E1SetLineTermination(ZEM_HANDLE hLi, int32_t nTermination);
ZEM_RESULT ZemT1E1SetMonitorMode(ZEM_HANDLE hLi, int32_t bMonitor);
ZEM_RESULT ZemT1E1SetLineLoop(ZEM_HANDLE hLi, int32_t nLoopMode);
ZEM_RESULT ZemT1E1XmitPinControl(ZEM_HANDLE hLi, int32_t nControl);
ZEM_RESULT ZemT1E1GetLayer1Status(ZEM_HANDLE hLi, int32_t* pnStatus);

// Hands cbLength bytes (in/out: bytes taken) to the transmit FIFO of highway nHighway.
ZEM_RESULT ZemBurstSendData(ZEM_HANDLE hBurst, uint32_t nHighway, const uint8_t* pBuffer, uint32_t* pcbLength);
// Reads up to *pcbLength bytes (in/out) of whole received frames of highway nSourceId.
ZEM_RESULT ZemBurstReadDataEx(ZEM_HANDLE hBurst, int32_t nSourceId, uint8_t* pBuffer, uint32_t* pcbLength,
                              uint64_t* pnFrameRefId, uint64_t* pnTime);
}
