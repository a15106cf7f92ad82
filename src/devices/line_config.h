// Line-interface configuration: E1/T1 records and the per-Li set-up.
// SPDX-License-Identifier: MIT
#pragma once
#include "platform/zem_drv.h"

extern E1Config g_E1Config;
extern T1Config g_T1Config;

// Fills both records from g_Options, whatever the Li mode.
void DemoInitLineConfig(E1Config* pE1, T1Config* pT1);
void DemoConfigureE1T1Devices(void);

// The names of the line settings g_Options gives, for the reports: "E1" or "T1", the framing
// ("CRC4 multiframe", "ESF"...) and the line code ("HDB3", "B8ZS"...) of that mode; "unknown" for a
// value no switch gives.
struct DemoLineSettingNames {
    const char* pszMode;
    const char* pszFraming;
    const char* pszLineCode;
};
DemoLineSettingNames DemoLineSettingsNamed(void);
