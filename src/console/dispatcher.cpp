// One-key command dispatcher: echo, key table, help, Li selection, quit.
// SPDX-License-Identifier: MIT
#include "console/dispatcher.h"
#include "burst/receiver.h"
#include "burst/sender.h"
#include "console/burst_commands.h"
#include "console/line_commands.h"
#include "console/register_commands.h"
#include "core/options.h"
#include "core/output.h"
#include "pattern/prbs/prbs_patterns.h"
#include "stats/burst_stats.h"
#include "stats/stats_thread.h"
#include "pattern/gamma/error_map.h"
#include "pattern/gamma/gamma_commands.h"
#include "pattern/prbs/prbs_commands.h"
#include "run/run_keys.h"
#include "results/summary.h"

namespace {

using DemoCommandFn = void (*)(char key);

void DemoCmdHelp(char) { DemoPrintHelp(); }

void DemoCmdSelectLi(char key) {
    const int32_t nIndex = key - '0';
    if (nIndex < g_Options.nLiCount) {
        g_Options.nActiveLi.store(nIndex);
        DemoPrint("LI#%d Selected ....\n", nIndex);
    }
}

void DemoCmdQuit(char) {}

struct KeyBinding {
    char key;
    DemoCommandFn pfnCommand;
};

constexpr KeyBinding kKeyTable[] = {
    {'?', DemoCmdHelp},           {'h', DemoCmdHelp},           {'H', DemoCmdHelp},
    {'q', DemoCmdQuit},           {'Q', DemoCmdQuit},
    {'0', DemoCmdSelectLi},       {'1', DemoCmdSelectLi},       {'2', DemoCmdSelectLi},
    {'3', DemoCmdSelectLi},       {'4', DemoCmdSelectLi},       {'5', DemoCmdSelectLi},
    {'6', DemoCmdSelectLi},       {'7', DemoCmdSelectLi},
    {'a', DemoCmdAbort},          {'r', DemoCmdReceiverStart},  {'R', DemoCmdReceiverFile},
    {'v', DemoCmdReceiverVerbose},
    {'s', DemoCmdSenderCounting}, {'S', DemoCmdSenderFile},     {'P', DemoCmdSenderFixed},
    {'L', DemoCmdSenderLoop},     {'V', DemoCmdSenderVerbose},  {'}', DemoCmdSendZeroBuffer},
    {'g', DemoCmdGamma},          {'G', DemoCmdGammaClear},     {'u', DemoCmdGammaCondensed},
    {'U', DemoCmdGammaVerbose},
    {'t', DemoCmdStatsToggle},    {'z', DemoCmdBurstStatsRecv}, {'Z', DemoCmdBurstStatsSend},
    {'i', DemoCmdRegister},       {'I', DemoCmdRegister},       {'j', DemoCmdRegister},
    {'J', DemoCmdRegister},       {'k', DemoCmdRegister},       {'K', DemoCmdRegister},
    {'m', DemoCmdRegister},       {'M', DemoCmdRegister},
    {'l', DemoCmdLineStatus},     {'f', DemoCmdForceResynch},   {'F', DemoCmdResetLines},
    {'p', DemoCmdLoopback},       {'N', DemoCmdNotify},         {'e', DemoCmdBurstEnable},
    {'d', DemoCmdBurstDisable},   {'T', DemoCmdDump},           {'+', DemoCmdDump},
    {'-', DemoCmdDump},           {'b', DemoCmdDumpLoop},       {'B', DemoCmdDumpLoop},
    {'C', DemoCmdTss},            {'~', DemoCmdSleep},
    {'W', DemoCmdSummary},        {'w', DemoCmdErrorMap},
    {'x', DemoCmdPrbs},           {'X', DemoCmdPrbsResults},    {'c', DemoCmdPrbsClear},
    {'y', DemoCmdPrbsInsert},     {'Y', DemoCmdPrbsErrorRate},
};

DemoCommandFn DemoFindCommand(char key) {
    for (const KeyBinding& binding : kKeyTable) {
        if (binding.key == key) return binding.pfnCommand;
    }
    return nullptr;
}

}  // namespace

bool DemoIsCommandKey(char key) { return DemoFindCommand(key) != nullptr; }

void DemoUnknownCommand(void) { DemoPrint("Unknown command. Press '?' for help, 'q' to quit\n"); }

void DemoPrintHelp(void) {
    const int32_t nActiveLi = g_Options.nActiveLi.load();
    DemoPrint("Cmd  Synopsis\n");
    DemoPrint("===  ========\n");
    DemoPrint(" ?   Display Help text\n");
    DemoPrint(" h   Ditto\n");
    DemoPrint(" q   Quit\n");
    DemoPrint(" 0-7 Select active Li or Dsp, this Li/Dsp is then used for subsequent commands\n");
    DemoPrint(" a   Abort Burst[%d] Senders and Receivers\n", 0);
    DemoPrint(" r   Start Burst Receiver. (no file logging)\n");
    DemoPrint(" R   Start Burst Receiver. Prompt for file to recv\n");
    DemoPrint(" s   Start Burst Sender. Continously send a text string\n");
    DemoPrint(" S   Start Burst Sender. Prompt for file to send\n");
    DemoPrint(" L   Burst Sender. Toggle loop file sends (currently %s)\n",
              g_BurstSender[0].bLoop.load() ? "On" : "Off");
    DemoPrint(" e   Enable Burst\n");
    DemoPrint(" d   Disable Burst\n");
    DemoPrint(" v   Toggle verbose (print received data) setting Burst Receiver\n");
    DemoPrint(" V   Toggle verbose (print send progress) setting Burst Sender\n");
    DemoPrint(" l   Query Line Status of all Lis\n");
    DemoPrint(" t   Toggle verbose buffer usage statistics\n");
    DemoPrint(" f   Forcing resynchronization\n");
    DemoPrint(" F   Reset all lines\n");
    DemoPrint(" T   Reset buffer usage statistics\n");
    DemoPrint(" N   Set burst notification value (1-32)\n");
    DemoPrint(" p   Set Loopback mode for Lis\n");
    DemoPrint(" i/I Read/Write QuadE1T1 device %d\n", nActiveLi);
    DemoPrint(" j/J Read/Write board controller 16 bit device %d\n", nActiveLi);
    DemoPrint(" k/K Read/Write Li device %d\n", nActiveLi);
    DemoPrint(" m/M Read/Write board controller 32 bit device %d\n", nActiveLi);
    DemoPrint(" g   Enable/Disable Gamma Test\n");
    DemoPrint(" G   Clear Gamma Test error counters\n");
    DemoPrint(" u   Print Gamma Test Results for current H(condensed form)\n");
    DemoPrint(" U   Print Gamma Test Results (verbose form)\n");
    DemoPrint(" x   Start/Stop PRBS Test (2^15-1 per Li or 2^11-1 per TS)\n");
    DemoPrint(" X   Print PRBS Test Results (bits, errors, BER, ES, SES, sync)\n");
    DemoPrint(" c   Clear PRBS Test counters\n");
    DemoPrint(" y   Insert one bit error into the PRBS Test pattern\n");
    DemoPrint(" W   Print the summary of the run and its verdict\n");
    DemoPrint(" w   Print the Gamma Test error map (Li by TS)\n");
    DemoPrint(" Y   Insert PRBS Test bit errors at a rate (1e-3 to 1e-9)\n");
    DemoPrint(" x   PRBS Test patterns also %s\n", DemoPrbsHelpList().c_str());
}

int32_t DemoProcessCommand(char key) {
    const signed char nKey = static_cast<signed char>(key);
    if (nKey >= 32) {
        DemoPrint("Key '%c' pressed\n", key);
    } else if (nKey == 13) {
        DemoPrint("\n");
        return 0;
    } else {
        DemoPrint("Key 0x%02X pressed\n", static_cast<unsigned int>(static_cast<int32_t>(nKey)));
    }
    if (DemoRunRefusesKey(key)) return 0;
    const DemoCommandFn pfnCommand = DemoFindCommand(key);
    if (pfnCommand == nullptr) {
        DemoUnknownCommand();
        return 0;
    }
    pfnCommand(key);
    return (key == 'q' || key == 'Q') ? 1 : 0;
}
