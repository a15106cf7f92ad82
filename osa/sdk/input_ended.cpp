// The one call of ours that the maker's OS layer lacks, for builds that use the maker's layer: its input
// is the console's keyboard, which never runs out.
// SPDX-License-Identifier: MIT
#include "platform/osa.h"

int32_t OsaConsoleInputEnded(void) { return 0; }
