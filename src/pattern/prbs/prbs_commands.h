// PRBS test commands: start and stop, the results, the clear and the inserted bit errors.
// SPDX-License-Identifier: MIT
#pragma once

// Clears the PRBS counters with its line, as 'c' does.
void DemoPrbsClear(void);

void DemoCmdPrbs(char key);          // x: start or stop
void DemoCmdPrbsResults(char key);   // X
void DemoCmdPrbsClear(char key);     // c
void DemoCmdPrbsInsert(char key);    // y
void DemoCmdPrbsErrorRate(char key); // Y: errors at a rate
