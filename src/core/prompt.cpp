// Console prompts: one answer reader, one number reader with a default, one file-name dialogue.
// SPDX-License-Identifier: MIT
#include "core/prompt.h"
#include <cstring>
#include "core/file_open.h"
#include "core/numbers.h"
#include "core/output.h"
#include "core/results_path.h"
#include "platform/osa.h"

bool DemoReadAnswer(DemoAnswer* pAnswer) {
    OsaConsoleGetStr(pAnswer->szText, sizeof(pAnswer->szText));
    if (std::strlen(pAnswer->szText) <= kDemoAnswerChars) return true;
    DemoPrint("Answer longer than %d characters refused. Operation aborted\n", static_cast<int>(kDemoAnswerChars));
    pAnswer->szText[0] = '\0';
    return false;
}

bool DemoReadSignedDefault(int32_t* pnValue) {
    DemoAnswer answer;
    if (!DemoReadAnswer(&answer)) return false;
    if (answer.szText[0] != '\0') *pnValue = DemoReadSigned(answer.szText);
    return true;
}

bool DemoReadUnsignedDefault(uint32_t* pnValue) {
    DemoAnswer answer;
    if (!DemoReadAnswer(&answer)) return false;
    if (answer.szText[0] != '\0') *pnValue = DemoReadUnsigned(answer.szText);
    return true;
}

FILE* DemoPromptOpenFile(const char* pszMode) {
    DemoAnswer name;
    if (!DemoReadAnswer(&name)) return nullptr;
    if (name.szText[0] == '\0') {
        DemoPrint("File name not entered. Operation aborted\n");
        return nullptr;
    }
    // The log and the results files (and their temporary files) are the run's own: a recording or a send
    // through one of them would destroy it, or read what the run is writing.
    FILE* pFile = DemoIsFileOfTheRun(name.szText) ? nullptr : DemoOpenFile(name.szText, pszMode);
    if (pFile == nullptr) DemoPrint("Error: Could not open file %s \n", name.szText);
    return pFile;
}
