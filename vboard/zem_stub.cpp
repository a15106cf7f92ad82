// Placeholder driver stand-in: every call fails until the virtual board lands.
#include "platform/zem_drv.h"

extern "C" {
// Defines the driver's C entry points as stateless functions that return the one code 0x80000003
// and do nothing else. Parameters are unnamed because none is read, so handles, ranges and null
// pointers are not checked and lead to the same result. Nothing is written through a pointer
// either: a caller's output variable keeps what it held before the call. No call depends on an
// earlier one, so they may come in any order and from several threads at once.
ZEM_RESULT ZemDrvConnectLib(void) { return static_cast<ZEM_RESULT>(0x80000003u); }
// Gives the failure code even in cleanup, with or without an earlier ZemDrvConnectLib, so a caller
// that checks this result must not retry until it succeeds.
ZEM_RESULT ZemDrvReleaseLib(void) { return static_cast<ZEM_RESULT>(0x80000003u); }
// The text buffer gets no terminator, so it must not be read as a string after the call unless the
// caller filled it first.
ZEM_RESULT ZemDrvGetAttributeValueSz(ZEM_HANDLE, uint32_t, char*, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetAttributeValueBool(ZEM_HANDLE, uint32_t, int32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetAttributeValueUint32(ZEM_HANDLE, uint32_t, uint32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetAttributeValue(ZEM_HANDLE, uint32_t, void*, uint32_t, uint32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetAttributeType(ZEM_HANDLE, uint32_t, uint32_t*, uint32_t*, uint32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvSetAttributeValueBool(ZEM_HANDLE, uint32_t, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvSetAttributeValueUint32(ZEM_HANDLE, uint32_t, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
// The handle is left as it was; a caller that tests the handle instead of the result needs to
// clear it beforehand.
ZEM_RESULT ZemDrvCreateEvent(ZEM_HANDLE*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvCreateEventQueue(uint32_t, ZEM_HANDLE, ZEM_HANDLE*) { return static_cast<ZEM_RESULT>(0x80000003u); }
// Returns at once whatever the int32_t argument is, so a loop that simply waits again after a
// failure spins without a pause.
ZEM_RESULT ZemDrvWaitForSingleEvent(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetEventData(ZEM_HANDLE, EventData*) { return static_cast<ZEM_RESULT>(0x80000003u); }
// The arguments are dropped, so a later ZemDrvGetEventData has nothing to deliver from here.
ZEM_RESULT ZemDrvSetEventDataEx(ZEM_HANDLE, uint32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvOpenPhysicalDevice(ZEM_HANDLE, uint32_t, uint32_t, uint32_t, ZEM_HANDLE, ZEM_HANDLE*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvEnable(ZEM_HANDLE, uint32_t, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvDisable(ZEM_HANDLE, uint32_t, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvReset(ZEM_HANDLE) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1ForceResynch(ZEM_HANDLE) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvCreatePipe(uint32_t, ZEM_HANDLE*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvConnectPipe(ZEM_HANDLE, uint32_t, ZEM_HANDLE, int32_t, const uint8_t*, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
// A read-modify-write that ignores the result works on the caller's old value: a variable set to 0
// still reads 0.
ZEM_RESULT ZemDrvReadReg8(ZEM_HANDLE, uint32_t, uint8_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvReadReg16(ZEM_HANDLE, uint32_t, uint16_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvReadReg32(ZEM_HANDLE, uint32_t, uint32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvWriteReg8(ZEM_HANDLE, uint32_t, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvWriteReg16(ZEM_HANDLE, uint32_t, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvWriteReg32(ZEM_HANDLE, uint32_t, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvDbgDump(ZEM_HANDLE, uint32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvGetCurrentTime(uint64_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
// Even 0x80000003 gets no text here, so error reporting needs a numeric fallback.
ZEM_RESULT ZemDrvResultCode2String(uint32_t, ZEM_RESULT, uint32_t, char*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemDrvEventCode2String(uint32_t, int32_t, uint32_t, char*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemBrdSetClocks(ZEM_HANDLE, uint32_t, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemBrdTssConstByte(ZEM_HANDLE, uint8_t, uint8_t, uint8_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemE1SetConfiguration(ZEM_HANDLE, const E1Config*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1SetConfiguration(ZEM_HANDLE, const T1Config*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1SetLiMode(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1SetLineTermination(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1SetMonitorMode(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1SetLineLoop(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1XmitPinControl(ZEM_HANDLE, int32_t) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemT1E1GetLayer1Status(ZEM_HANDLE, int32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
// The trailing uint32_t is not updated: if it held 256 before the call it holds 256 after, which
// says nothing about data sent.
ZEM_RESULT ZemBurstSendData(ZEM_HANDLE, uint32_t, const uint8_t*, uint32_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
ZEM_RESULT ZemBurstReadDataEx(ZEM_HANDLE, int32_t, uint8_t*, uint32_t*, uint64_t*, uint64_t*) { return static_cast<ZEM_RESULT>(0x80000003u); }
}
