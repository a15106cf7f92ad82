// Keys an unattended run refuses: those that would stop, restart or clear what its verdict measures.
// SPDX-License-Identifier: MIT
#pragma once

// Marks the unattended run as measuring (true) or done (false); on the thread that runs it.
void DemoRunKeysMeasuring(bool bMeasuring);
// While the run measures, a key of the refused list prints why it is refused and returns true; every
// other key, and every key outside an unattended run, returns false and works as always.
bool DemoRunRefusesKey(char key);
