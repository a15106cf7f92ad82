// A judge header that includes the data path below it.
// SPDX-License-Identifier: MIT
#pragma once
#include "burst/prbs.h"
