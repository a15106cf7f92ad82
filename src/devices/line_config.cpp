// Line-interface configuration: E1/T1 records and the per-Li set-up.
// SPDX-License-Identifier: MIT
#include "devices/line_config.h"
#include <cstring>
#include "core/options.h"
#include "core/output.h"
#include "devices/devices.h"

// Turns the options record into one E1 and one T1 configuration record and applies the one the
// line mode selects to each line interface in use, followed by termination, receive threshold,
// monitor mode and amplifier. The records are globals that must be filled before the per-Li loop,
// since each pass hands the driver a pointer to them. Separately, the framing and line code in the
// options can be looked up as readable names, which needs no device.
E1Config g_E1Config;
T1Config g_T1Config;

namespace {

constexpr uint16_t kE1Signalling = 0x1F03;
constexpr uint32_t kPulseShape = 0x000A150A;
constexpr int32_t kXmitPinsTristate = 0;

// Prints the label only; the caller hands the value to the driver whichever branch is taken, the
// default one included.
void DemoPrintTerminationLabel(int32_t nTermination) {
    switch (nTermination) {
    case ZEM_T1E1_TERM_120_OHM: DemoPrint("ZEM_T1E1_TERM_120_OHM\n"); break;
    case ZEM_T1E1_TERM_100_OHM: DemoPrint("ZEM_T1E1_TERM_100_OHM\n"); break;
    case ZEM_T1E1_TERM_75_OHM: DemoPrint("ZEM_T1E1_TERM_75_OHM\n"); break;
    case ZEM_T1E1_TERM_HIGHZ: DemoPrint("ZEM_T1E1_TERM_HIGHZ\n"); break;
    default: DemoPrint("Invalid Termination mode.\n"); break;
    }
}

// Needs g_E1Config and g_T1Config already filled and hLi already opened. Any mode other than
// kLiModeT1 takes the E1 record.
void DemoConfigureLi(int32_t i, ZEM_HANDLE hLi) {
    if (g_Options.nLiMode == kLiModeT1) {
        DemoCheckCall("ZemT1SetConfiguration", ZemT1SetConfiguration(hLi, &g_T1Config));
    } else {
        DemoCheckCall("ZemE1SetConfiguration", ZemE1SetConfiguration(hLi, &g_E1Config));
    }
    DemoCheckCall("ZemT1E1SetLiMode", ZemT1E1SetLiMode(hLi, g_Options.nLiMode));

    DemoPrint("Li[%d]: Setting Line Termination mode to ", i);
    DemoPrintTerminationLabel(g_Options.nTermination);
    DemoCheckCall("ZemT1E1SetLineTermination", ZemT1E1SetLineTermination(hLi, g_Options.nTermination));
    // High-Z termination also tristates the transmit pins; with the other terminations the pin
    // control is not called.
    if (g_Options.nTermination == ZEM_T1E1_TERM_HIGHZ) {
        DemoPrint("Li[%d]: Tristating Transmit pins in High-Z Termination mode", i);
        DemoCheckCall("ZemT1E1XmitPinControl", ZemT1E1XmitPinControl(hLi, kXmitPinsTristate));
    }

    DemoPrint("Li[%d]: Setting RX Input Threshold to %d\n", i, static_cast<int>(g_Options.nRxThresholdMv));
    DemoCheckCall("ZemDrvSetAttributeValueUint32",
                  ZemDrvSetAttributeValueUint32(hLi, ZEM_ATTR_LI_RX_THRESHOLD, g_Options.nRxThresholdMv));
    // A failed read-back shows 0: the device's value is unknown, and showing the requested value would
    // pass it off as taken.
    uint32_t nThreshold = 0;
    DemoCheckCall("ZemDrvGetAttributeValueUint32",
                  ZemDrvGetAttributeValueUint32(hLi, ZEM_ATTR_LI_RX_THRESHOLD, &nThreshold));
    DemoPrint("Li[%d]: RX Input Threshold = %d\n", i, static_cast<int>(nThreshold));

    DemoPrint("Li[%d]: Setting Monitor mode to %s\n", i, DemoOnOff(g_Options.bMonitorMode));
    DemoCheckCall("ZemT1E1SetMonitorMode", ZemT1E1SetMonitorMode(hLi, g_Options.bMonitorMode));
    DemoPrint("Li[%d]: Setting Front End Amplifier to %s\n", i, DemoOnOff(g_Options.bFrontEndAmplifier));
    DemoCheckCall("ZemDrvSetAttributeValueBool",
                  ZemDrvSetAttributeValueBool(hLi, ZEM_ATTR_LI_AMPLIFIER, g_Options.bFrontEndAmplifier));
}

}  // namespace

// Fills both records whatever the line mode is, so the choice between them is left to
// DemoConfigureLi. Clearing first means a field not assigned here reaches the driver as 0.
void DemoInitLineConfig(E1Config* pE1, T1Config* pT1) {
    std::memset(pE1, 0, sizeof(*pE1));
    // One option serves both directions, so receive and transmit cannot be given different line
    // codes or E1 framings.
    pE1->nLineCodeRx = static_cast<uint32_t>(g_Options.nE1LineCode);
    pE1->nLineCodeTx = static_cast<uint32_t>(g_Options.nE1LineCode);
    pE1->nFrameFormatRx = static_cast<uint32_t>(g_Options.nE1FrameFormat);
    pE1->nFrameFormatTx = static_cast<uint32_t>(g_Options.nE1FrameFormat);
    pE1->nSignalling = kE1Signalling;
    pE1->nEnable32 = 1;
    pE1->nPulseShape = kPulseShape;
    pE1->bRxEqualizer = static_cast<uint32_t>(g_Options.bRxEqualizer);

    std::memset(pT1, 0, sizeof(*pT1));
    pT1->nLineCodeRx = static_cast<uint32_t>(g_Options.nT1LineCode);
    pT1->nLineCodeTx = static_cast<uint32_t>(g_Options.nT1LineCode);
    pT1->nFrameFormat = static_cast<uint32_t>(g_Options.nT1FrameFormat);
    pT1->nEnable16 = 1;
    pT1->nEnable28 = 1;
    pT1->nPulseShape = kPulseShape;
    pT1->bRxEqualizer = static_cast<uint32_t>(g_Options.bRxEqualizer);
}

void DemoConfigureE1T1Devices(void) {
    DemoInitLineConfig(&g_E1Config, &g_T1Config);
    // DemoLiLimit caps the count at the size of hLi, so a larger nLiCount cannot index past the
    // table.
    for (int32_t i = 0; i < DemoLiLimit(); ++i) DemoConfigureLi(i, g_hPhysDevs.hLi[i]);
}

namespace {

struct SettingName {
    int32_t nValue;
    const char* pszName;
};

constexpr SettingName kE1Framings[] = {
    {0, "doubleframe"}, {1, "CRC4 multiframe"}, {2, "CRC4 multiframe (G.706)"}, {3, "unframed"}};
// The values have a gap between 3 and 8, so the tables are searched by value and not indexed.
constexpr SettingName kT1Framings[] = {
    {0, "SF (D3/D4, F12)"}, {1, "F4"}, {2, "ESF"}, {3, "SLC96 (F72)"}, {8, "unframed"}};
constexpr SettingName kE1LineCodes[] = {{0, "AMI"}, {1, "HDB3"}};
constexpr SettingName kT1LineCodes[] = {{0, "AMI"}, {1, "B8ZS"}};

// N is deduced from the array, so a table can gain rows without a count to update. With
// kT1Framings, 8 gives "unframed" and 4, which has no row, gives "unknown".
template <size_t N>
const char* DemoSettingName(const SettingName (&table)[N], int32_t nValue) {
    for (const SettingName& entry : table) {
        if (entry.nValue == nValue) return entry.pszName;
    }
    return "unknown";
}

}  // namespace

// The names are string literals: they stay valid for the whole run and must not be freed.
DemoLineSettingNames DemoLineSettingsNamed(void) {
    if (g_Options.nLiMode == 1) {
        return {"T1", DemoSettingName(kT1Framings, g_Options.nT1FrameFormat),
                DemoSettingName(kT1LineCodes, g_Options.nT1LineCode)};
    }
    return {"E1", DemoSettingName(kE1Framings, g_Options.nE1FrameFormat),
            DemoSettingName(kE1LineCodes, g_Options.nE1LineCode)};
}
