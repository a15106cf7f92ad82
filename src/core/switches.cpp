// Command-line switches: fills the options record, prints the usage text on a bad switch.
// SPDX-License-Identifier: MIT
#include "core/switches.h"
#include <cstring>
#include <string>
#include "core/board.h"
#include "core/numbers.h"
#include "core/output.h"
#include "core/profile.h"
#include "core/results_path.h"
#include "platform/osa.h"

DemoOptions g_Options;

namespace {

const DemoPatternSwitch* s_pPatternSwitch = nullptr;   // set at start-up, before the switches are read
int32_t (*s_pfnResultsWriterOf)(const char*) = nullptr;   // set at start-up, before the switches are read

struct LetterValue {
    char cThird;
    int32_t nValue;
};

// Looks cThird up in a table of third characters; returns false when it is not listed.
template <size_t N>
bool DemoLookUp(const LetterValue (&table)[N], char cThird, int32_t* pnValue) {
    for (const LetterValue& entry : table) {
        if (entry.cThird == cThird) {
            *pnValue = entry.nValue;
            return true;
        }
    }
    return false;
}

constexpr LetterValue kTermination[] = {{'1', 1}, {'7', 2}, {'Z', 3}, {'S', 4}};
constexpr LetterValue kT1Frame[] = {{'N', 8}, {'E', 2}, {'4', 1}, {'S', 0}, {'9', 3}};
constexpr LetterValue kT1Code[] = {{'A', 0}, {'B', 1}};
constexpr LetterValue kE1Frame[] = {{'N', 3}, {'D', 0}, {'C', 1}, {'G', 2}};
constexpr LetterValue kE1Code[] = {{'A', 0}, {'H', 1}};
constexpr LetterValue kLiMode[] = {{'E', 2}, {'T', 1}};
constexpr LetterValue kClock[] = {{'I', 0}, {'0', 10}, {'1', 11}, {'2', 12}, {'3', 13},
                                  {'4', 14}, {'5', 15}, {'6', 16}, {'7', 17}, {'H', 3}};

// Acts on one upper-cased switch; returns what went wrong.
SwitchError DemoApplySwitch(DemoOptions* pOptions, const char* pszArg) {
    const char cLetter = pszArg[1];
    const char cThird = pszArg[2];
    const char* pszRest = pszArg + 2;
    switch (cLetter) {
    case 'L':
        // Longer paths than the field holds are refused rather than cut: a cut path would silently
        // name another file.
        if (std::strlen(pszRest) >= sizeof(pOptions->szLogFile)) return SwitchError::kLogTooLong;
        std::strcpy(pOptions->szLogFile, pszRest);
        return SwitchError::kNone;
    case 'Q': pOptions->bNoExitPrompt = 1; return SwitchError::kNone;
    case 'B': pOptions->nBoardNumber = DemoReadUnsigned(pszRest); return SwitchError::kNone;
    case 'H': pOptions->nRxThresholdMv = DemoReadUnsigned(pszRest); return SwitchError::kNone;
    case 'A': pOptions->bFrontEndAmplifier = 1; return SwitchError::kNone;
    case 'E': pOptions->bRxEqualizer = 1; return SwitchError::kNone;
    case '2': pOptions->bMonitorMode = 1; return SwitchError::kNone;
    case 'T':
        if (cThird != 'U') return SwitchError::kUnknown;
        pOptions->nBoardType = kBoardVorn8MUsb;
        pOptions->nLiCount = kLiCount;
        pOptions->nBurstHighways = 1;
        return SwitchError::kNone;
    case 'M': return DemoLookUp(kLiMode, cThird, &pOptions->nLiMode) ? SwitchError::kNone : SwitchError::kLiMode;
    case 'D':
        if (cThird == 'T') {
            pOptions->bDisableBurstTx = 1;
        } else if (cThird == 'R') {
            pOptions->bDisableBurstRx = 1;
        } else {
            return SwitchError::kDirection;
        }
        return SwitchError::kNone;
    case 'Y':
        return DemoLookUp(kTermination, cThird, &pOptions->nTermination) ? SwitchError::kNone
                                                                          : SwitchError::kUnknown;
    case 'O':
        return DemoLookUp(kClock, cThird, &pOptions->nClockSource) ? SwitchError::kNone
                                                                    : SwitchError::kClockSource;
    case 'F':
        return DemoLookUp(kT1Frame, cThird, &pOptions->nT1FrameFormat) ? SwitchError::kNone
                                                                         : SwitchError::kUnknown;
    case 'J':
        return DemoLookUp(kT1Code, cThird, &pOptions->nT1LineCode) ? SwitchError::kNone : SwitchError::kUnknown;
    case 'G':
        return DemoLookUp(kE1Frame, cThird, &pOptions->nE1FrameFormat) ? SwitchError::kNone
                                                                         : SwitchError::kUnknown;
    case 'U':
        return DemoLookUp(kE1Code, cThird, &pOptions->nE1LineCode) ? SwitchError::kNone : SwitchError::kUnknown;
    case 'X': {
        // Whole seconds only: "8h", "1e3" or "1.5" would run another time than asked for.
        uint32_t nSeconds = 0;
        if (!DemoReadWholeNumber(pszRest, &nSeconds) || nSeconds < 1 || nSeconds > kTestSecondsMax) {
            return SwitchError::kTestDuration;
        }
        pOptions->nTestSeconds = nSeconds;
        return SwitchError::kNone;
    }
    case 'P':
        // Exactly the pattern's name: "/P1" or "/P150" would silently run another test than asked for.
        pOptions->nPrbsPattern = s_pPatternSwitch != nullptr ? s_pPatternSwitch->pfnCodeOf(pszRest) : 0;
        return pOptions->nPrbsPattern != 0 ? SwitchError::kNone : SwitchError::kPrbsPattern;
    default: return SwitchError::kUnknown;
    }
}

// What "Error: Invalid ... command line switch" names for each error that has such a line.
const char* DemoInvalidSwitchName(SwitchError error) {
    switch (error) {
    case SwitchError::kLiMode: return "Li Mode (E1/T1)";
    case SwitchError::kDirection: return "Burst direction-disabling";
    case SwitchError::kClockSource: return "Clock Source";
    case SwitchError::kTestDuration: return "test duration";
    case SwitchError::kResultsFile: return "results file";
    case SwitchError::kPrbsPattern: return "PRBS pattern";
    default: return nullptr;
    }
}

[[noreturn]] void DemoSwitchFailure(SwitchError error, const char* pszArg) {
    const char* pszName = DemoInvalidSwitchName(error);
    if (pszName != nullptr) {
        DemoPrint("Error: Invalid %s command line switch %s\n", pszName, pszArg);
    } else if (error == SwitchError::kLogTooLong) {
        DemoPrint("Error: Log file name longer than %d characters in command line switch %s\n", kLogPathChars - 1,
                  pszArg);
    } else {
        DemoPrint("Error: Unknown command line switch %s\n", pszArg);
    }
    int nLine = 0;
    const std::string profile = DemoProfileOrigin(pszArg, &nLine);
    if (!profile.empty()) DemoPrint("Error: The switch is from profile %s line %d\n", profile.c_str(), nLine);
    DemoPrintUsage();
    // The clock source error leaves the console layer as it is.
    if (error != SwitchError::kClockSource) OsaConsoleExit();
    DemoEndProcess(1);
}

}  // namespace

void DemoSetDefaultOptions(DemoOptions* pOptions) {
    pOptions->pszInputScript = nullptr;
    pOptions->bNoExitPrompt = 0;
    std::strcpy(pOptions->szLogFile, "VornBurstEx.log");
    pOptions->nBoardType = kBoardTypeDefault;
    pOptions->nLiCount = kLiCount;
    pOptions->nBurstHighways = 2;
    pOptions->nActiveLi.store(0);
    pOptions->nLiMode = 2;
    pOptions->nBoardNumber = 0;
    pOptions->bDisableBurstTx = 0;
    pOptions->bDisableBurstRx = 0;
    pOptions->bRxEqualizer = 0;
    pOptions->nTermination = 1;
    pOptions->bMonitorMode = 0;
    pOptions->bFrontEndAmplifier = 0;
    pOptions->nRxThresholdMv = 500;
    pOptions->nT1LineCode = 1;
    pOptions->nT1FrameFormat = 2;
    pOptions->nE1LineCode = 1;
    pOptions->nE1FrameFormat = 1;
    pOptions->nClockSource = 10;
    pOptions->nTestSeconds = 0;
    for (char* pszPath : pOptions->szResultsFiles) pszPath[0] = '\0';
    pOptions->nPrbsPattern = 0;
}

bool DemoLogPathKeepsCase(const char* pszArg) {
    // Where file names are case-sensitive an upper-cased path would name another file.
    return OsaFileNamesCaseSensitive() != 0 && pszArg[0] != '\0' && (pszArg[1] == 'L' || pszArg[1] == 'l');
}

namespace {

// A results path that can take its file and is not another file of the run: not the log, not another
// results file, and neither its temporary file nor theirs one of those.
bool DemoResultsPathUsableBeside(const DemoOptions* pOptions, const char* pszPath) {
    if (!DemoResultsPathUsable(pszPath, pOptions->szLogFile)) return false;
    for (const char* pszOther : pOptions->szResultsFiles) {
        if (pszOther[0] == '\0' || std::strcmp(pszOther, pszPath) == 0) continue;
        if (DemoFilesCollide(pszPath, true, pszOther, true)) return false;
    }
    return true;
}

// "/R" or "-R" in either case, read before upper-casing so that the path keeps its case.
bool DemoIsResultsSwitch(const char* pszArg) {
    return (pszArg[0] == '/' || pszArg[0] == '-') && (pszArg[1] == 'R' || pszArg[1] == 'r');
}

int32_t DemoResultsWriterIndex(const char* pszPath) {
    return s_pfnResultsWriterOf != nullptr ? s_pfnResultsWriterOf(pszPath) : 0;
}

// Where a /R path goes: the slot of an earlier path of the same writer (the later one replaces it, as a
// second /R always did), else the first empty one. A slot per writer: one is always found.
char* DemoResultsSlot(DemoOptions* pOptions, const char* pszPath) {
    for (char* pszSlot : pOptions->szResultsFiles) {
        if (pszSlot[0] == '\0' || DemoResultsWriterIndex(pszSlot) == DemoResultsWriterIndex(pszPath)) return pszSlot;
    }
    return pOptions->szResultsFiles[0];
}

}  // namespace

void DemoSetResultsWriterOf(int32_t (*pfnWriterOf)(const char* pszPath)) { s_pfnResultsWriterOf = pfnWriterOf; }

SwitchError DemoParseSwitch(DemoOptions* pOptions, char* pszArg) {
    if (pszArg[0] != '\0' && pszArg[1] == 'Z') {
        pOptions->pszInputScript = pszArg + 2;
        return SwitchError::kNone;
    }
    if (DemoIsResultsSwitch(pszArg)) {
        const char* pszPath = pszArg + 2;
        // An empty path names no file, and a cut path another file: both are refused.
        const size_t cbPath = std::strlen(pszPath);
        if (cbPath == 0 || cbPath >= sizeof(pOptions->szResultsFiles[0])) {
            OsaStdStrUpr(pszArg);   // the error line shows it upper-cased, like every switch
            return SwitchError::kResultsFile;
        }
        std::memcpy(DemoResultsSlot(pOptions, pszPath), pszPath, cbPath + 1);
        return SwitchError::kNone;
    }
    if (DemoLogPathKeepsCase(pszArg)) {
        pszArg[1] = 'L';
    } else {
        OsaStdStrUpr(pszArg);
    }
    if (std::strlen(pszArg) < 2 || (pszArg[0] != '-' && pszArg[0] != '/')) return SwitchError::kUnknown;
    return DemoApplySwitch(pOptions, pszArg);
}

void DemoReadProfiles(int* pArgc, char*** pArgv) {
    ProfileProblem problem;
    if (DemoUseProfiles(pArgc, pArgv, &problem)) return;
    if (problem.error == ProfileError::kNested) {
        DemoPrint("Error: Profile %s line %d: a profile cannot name another profile (%s)\n", problem.file.c_str(),
                  problem.nLine, problem.nested.c_str());
    } else {
        DemoPrint("Error: Could not read profile %s\n", problem.file.c_str());
    }
    DemoPrintUsage();
    OsaConsoleExit();
    DemoEndProcess(1);
}

void DemoParseCommandLine(DemoOptions* pOptions, int argc, char** argv) {
    DemoSetDefaultOptions(pOptions);
    for (int i = 1; i < argc; ++i) {
        const SwitchError error = DemoParseSwitch(pOptions, argv[i]);
        if (error != SwitchError::kNone) DemoSwitchFailure(error, argv[i]);
    }
    // Checked once the log file is known, before anything runs: a file that cannot be written at the
    // end would leave an older run's verdict to be read as this one's. Every results file is checked
    // (a path a later /R of its format replaced is not used, and not checked).
    for (int i = 1; i < argc; ++i) {
        if (!DemoIsResultsSwitch(argv[i])) continue;
        bool bUsed = false;
        for (const char* pszSlot : pOptions->szResultsFiles) bUsed = bUsed || std::strcmp(pszSlot, argv[i] + 2) == 0;
        if (!bUsed || DemoResultsPathUsableBeside(pOptions, argv[i] + 2)) continue;
        OsaStdStrUpr(argv[i]);   // the error line shows it upper-cased, like every switch
        DemoSwitchFailure(SwitchError::kResultsFile, argv[i]);
    }
}

void DemoSetPatternSwitch(const DemoPatternSwitch* pSwitch) { s_pPatternSwitch = pSwitch; }

void DemoPrintUsage(void) {
    static const char* const kUsage[] = {
        "\nCommand line switches:\n",
        " /L<fileName> : Log file name\n",
        nullptr,  // board number line, printed with its default
        " /T[U]    : Board Type used for the demo, where\n",
        "                  U = Use Vorn-8M-Usb Board\n",
        " /ME          : E1 Li mode\n",
        " /MT          : T1 Li mode\n",
        " /D[T|R]      : Disable one direction of the Burst device\n",
        "                  T = Disable Burst TX\n",
        "                  R = Disable Burst RX\n",
        " /O[x]        : Clock Source, where\n",
        "                  x = I Internal clock source (default) or\n",
        "                  x = 0 through 7 indicating with Li to recover the clock from or\n",
        "                  x = H to recover from H.100 A-clock (ETCF mode)\n",
        " /A           : Front End Amplifier = ON (default is OFF)\n",
        " /E           : Receive Equalizer = ON (longhaul) (default is OFF)\n",
        " /2           : -20dB MonitorMode = ON (default is OFF)\n",
        nullptr,  // threshold line, printed with its default
        " /Y           : Termination Mode, where\n",
        "                  1 = 100/120 ohm balanced (default)\n",
        "                  7 = 75 ohm unbalanced\n",
        "                  Z = High-impedance\n",
        "                  S = 75 ohm balanced\n",
        " /F[N|E|S|9]  : T1 Frame Format, where\n",
        "                  N = Not framed/Unframed\n",
        "                  E = ESF (default)\n",
        "                  4 = F4\n",
        "                  S = SF [D3/D4] (F12)\n",
        "                  9 = SLC96 (F72)\n",
        " /J[A|B]      : T1 Line Code, where\n",
        "                  A = AMI\n",
        "                  B = B8ZS (default)\n",
        " /G[N|D|C|G]  : E1 Frame Format, where\n",
        "                  N = Not framed/Unframed\n",
        "                  D = Doubleframe\n",
        "                  C = CRC4 Multiframe (default)\n",
        "                  G = CRC4 Multiframe (G.706)\n",
        " /U[A|H]      : E1 Line Code, where\n",
        "                  A = AMI\n",
        "                  H = HDB3 (default)\n",
        " /Q           : Exit without prompting on errors\n",
        " /X<seconds>  : Unattended test for 1-604800 seconds; exit status 0 = PASS, 2 = FAIL\n",
        " /R<file>     : Results file (JSON), written at every end of the program\n",
        nullptr,   // the /P lines, as the PRBS test gives them
        " /R<file>.xml, /R<file>.html : Results as JUnit XML or an HTML report; /R up to 4 times, 1 per format\n",
        " /R<file>.prom : Results as Prometheus metrics (node_exporter textfile collector)\n",
        " @<file>      : Switches read from a file, one a line (# comments)\n",
    };
    static_assert(sizeof(kUsage) / sizeof(kUsage[0]) == 47, "usage text has 47 lines and the /P lines");
    for (size_t i = 0; i < sizeof(kUsage) / sizeof(kUsage[0]); ++i) {
        if (i == 2) {
            DemoPrint(" /B<boardNo>  : Board number (Default is %d)\n", 0);
        } else if (i == 17) {
            DemoPrint(" /H           : Receive Input Threshold in mV (default is %d mV)\n", 500);
        } else if (kUsage[i] == nullptr) {
            if (s_pPatternSwitch == nullptr) continue;
            for (const std::string& line : s_pPatternSwitch->pfnUsageLines()) DemoPrint("%s", line.c_str());
        } else {
            DemoPrint("%s", kUsage[i]);
        }
    }
}
