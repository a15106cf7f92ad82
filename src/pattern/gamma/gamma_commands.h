// Gamma test commands: switching the test on and off, clearing it, and its two reports.
// SPDX-License-Identifier: MIT
#pragma once

// Switches the gamma test on or off as 'g' does; once the check follows the pattern, clears the
// counters the start-up left (DemoGammaClear).
void DemoGammaSwitch(void);
// Clears the gamma counters and marks the start of the measured period, with its line, as 'G' does.
void DemoGammaClear(void);

void DemoCmdGamma(char key);           // g
void DemoCmdGammaClear(char key);      // G
void DemoCmdGammaCondensed(char key);  // u
void DemoCmdGammaVerbose(char key);    // U
