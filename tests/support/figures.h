// Figures of a run made by hand, for the tests of the judge and the writers.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include "pattern/run_figures.h"

// A clean run of one second: frames checked, hardware receiving, nothing wrong.
inline DemoRunFigures CleanFigures() {
    DemoRunFigures f{};
    f.dSeconds = 1.0;
    f.bTestOn = 1;
    f.nFramesChecked = 8000;
    f.bReceiving = 1;
    f.nRxRingFrames = 512;
    return f;
}

inline void SetErrors(DemoRunFigures* pFigures, int32_t nPosition, int32_t nErrors) {
    pFigures->errorsPerPosition[nPosition] = nErrors;
    pFigures->errorsPerLi[nPosition % kLiCount] += nErrors;
    pFigures->nErrorsTotal += nErrors;
}
