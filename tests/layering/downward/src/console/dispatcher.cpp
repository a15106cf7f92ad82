// A console file that includes the judge and its own folder's files.
// SPDX-License-Identifier: MIT
#include "judge/verdict.h"
#include "dispatcher.h"
