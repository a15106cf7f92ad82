// The data path's records as a whole.
// SPDX-License-Identifier: MIT
#pragma once

// Puts every field of the sender and receiver records back to its value at start-up, closing their
// files. Only while no step runs (no device enabled, or the threads stopped): the tests between cases.
void DemoBurstRecordsReset(void);
