// The gamma error map ('w'): errors per Li and timeslot at a glance.
// SPDX-License-Identifier: MIT
#include "pattern/gamma/error_map.h"
#include "burst/frame.h"
#include "pattern/gamma/gamma.h"
#include "core/output.h"

std::vector<std::string> DemoErrorMapLines(const int32_t* pErrors) {
    std::vector<std::string> lines;
    std::string tens = "        ";
    std::string units = "Li/TS   ";
    for (int32_t ts = 0; ts < kTimeslots; ++ts) {
        tens += ts % 10 == 0 ? static_cast<char>('0' + ts / 10) : ' ';
        units += static_cast<char>('0' + ts % 10);
    }
    tens.erase(tens.find_last_not_of(' ') + 1);
    lines.push_back(tens);
    lines.push_back(units + "  Total");
    for (int32_t li = 0; li < kLiCount; ++li) {
        std::string row = "Li " + std::to_string(li) + "    ";
        int64_t nTotal = 0;
        for (int32_t ts = 0; ts < kTimeslots; ++ts) {
            const int32_t nErrors = pErrors[li + kLiCount * ts];
            nTotal += nErrors;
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
}
