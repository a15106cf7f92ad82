// The gamma error map ('w'): errors per Li and timeslot at a glance.
// SPDX-License-Identifier: MIT
#include "pattern/gamma/error_map.h"
#include "burst/frame.h"
#include "pattern/gamma/gamma.h"
#include "core/output.h"

// pErrors holds one count for each of the kFrameBytes positions of a frame, timeslot by timeslot
// with the Lis side by side.
std::vector<std::string> DemoErrorMapLines(const int32_t* pErrors) {
    std::vector<std::string> lines;
    std::string tens = "        ";
    std::string units = "Li/TS   ";
    for (int32_t ts = 0; ts < kTimeslots; ++ts) {
        // A digit only over every tenth column: timeslot 20 reads as 2 above 0.
        tens += ts % 10 == 0 ? static_cast<char>('0' + ts / 10) : ' ';
        units += static_cast<char>('0' + ts % 10);
    }
    tens.erase(tens.find_last_not_of(' ') + 1);
    lines.push_back(tens);
    lines.push_back(units + "  Total");
    for (int32_t li = 0; li < kLiCount; ++li) {
        // Eight characters, like the two header lines' starts, so that the columns line up while
        // the Li number has one digit.
        std::string row = "Li " + std::to_string(li) + "    ";
        // 64 bits, so that adding up large 32-bit counts does not overflow.
        int64_t nTotal = 0;
        for (int32_t ts = 0; ts < kTimeslots; ++ts) {
            const int32_t nErrors = pErrors[li + kLiCount * ts];
            nTotal += nErrors;
            // One character per timeslot keeps the columns straight: 9 errors show as 9, 10 or
            // more as a star. The exact number is seen only in the row's total.
            row += nErrors == 0 ? '.' : nErrors > 9 ? '*' : static_cast<char>('0' + nErrors);
        }
        lines.push_back(row + "  " + std::to_string(nTotal));
    }
    return lines;
}

void DemoCmdErrorMap(char) {
    int32_t errors[kFrameBytes];
    DemoGammaSnapshot(errors);
    DemoPrint("Gamma error map, Li by timeslot:\n");
    for (const std::string& line : DemoErrorMapLines(errors)) DemoPrint("%s\n", line.c_str());
    int16_t from[kFrameBytes];
    int32_t nShift = 0;
    // Read after the error map is printed, so the wiring may be slightly newer than the counts
    // above it.
    DemoGammaWiring(from, &nShift);
    for (const std::string& line : DemoWiringMapLines(from, nShift)) DemoPrint("%s\n", line.c_str());
}

// Returns no lines when nothing is shifted and every position is marked kWiringOwn, so normal
// wiring adds nothing to the output.
std::vector<std::string> DemoWiringMapLines(const int16_t* pFrom, int32_t nShift) {
    std::vector<std::string> lines;
    if (nShift != 0) lines.push_back("Wiring: every position shifted by " + std::to_string(nShift));
    for (int32_t p = 0; p < kFrameBytes; ++p) {
        if (pFrom[p] == kWiringOwn) continue;
        // Undoes the index li + kLiCount * ts of the error map: the remainder is the Li, the
        // quotient the timeslot.
        lines.push_back("Wiring: Li " + std::to_string(p % kLiCount) + " TS " + std::to_string(p / kLiCount) +
                        " receives Li " + std::to_string(pFrom[p] % kLiCount) + " TS " +
                        std::to_string(pFrom[p] / kLiCount));
    }
    return lines;
}
