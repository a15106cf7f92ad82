// Line-interface configuration: E1/T1 records and the per-Li set-up.
#include "devices/line_config.h"

E1Config g_E1Config;
T1Config g_T1Config;

void DemoInitLineConfig(E1Config* pE1, T1Config* pT1) {
    (void)pE1;
    (void)pT1;
}
void DemoConfigureE1T1Devices(void) {}
