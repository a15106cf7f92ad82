// Error performance in seconds as ITU-T G.821 counts it: available and unavailable time, errored,
// severely errored and error-free seconds, for one stream second by second.
// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

// Unavailable time begins with ten severely errored seconds in a row, and those ten are unavailable;
// it ends with ten seconds in a row that are not severely errored, and those ten are available. ES,
// SES and EFS count available seconds only (an SES is an ES too). The seconds of a run that may still
// turn the state are held back until the run ends or reaches ten.
constexpr uint32_t kG821StateSeconds = 10;

struct G821Counter {
    uint64_t nAvailable;
    uint64_t nUnavailable;
    uint64_t nEs;
    uint64_t nSes;
    int32_t bUnavailable;
    uint32_t nRun;          // held back: SES in a row (available), or seconds without SES in a row (unavailable)
    uint32_t nRunErrored;   // of those held back while unavailable: the errored ones
};

struct G821Figures {
    uint64_t nSeconds;
    uint64_t nAvailable;
    uint64_t nUnavailable;
    uint64_t nEs;
    uint64_t nSes;
    uint64_t nEfs;          // available seconds without a bit error
    int32_t bUnavailable;   // the state at the end
};

// One more second: errored (one bit error or more), severe (a bit error ratio of 1e-3 or worse, or a
// second the pattern was lost in; severe implies errored).
void DemoG821AddSecond(G821Counter* pCounter, bool bErrored, bool bSevere);
// The figures as if the measurement ended now: the seconds held back stay in the state they are in.
G821Figures DemoG821Figures(const G821Counter& counter);
// ES and SES as a percentage of the available seconds (0 without any).
double DemoG821Percent(uint64_t nPart, uint64_t nAvailable);
// Seconds as G.821 counts them, as a line shows them: "seconds 10 available 10 unavailable 0 EFS 9 %ES
// 10.00 %SES 0.00", no newline.
std::string DemoG821Text(uint64_t nSeconds, uint64_t nAvailable, uint64_t nUnavailable, uint64_t nEs, uint64_t nSes,
                         uint64_t nEfs);
