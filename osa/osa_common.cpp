// OS layer pieces shared by every platform: the key-script parser, the key delivery core and the
// console print path.
// SPDX-License-Identifier: MIT
#include "osa_common.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

// ---- Key scripts ----------------------------------------------------------------------------

namespace {

// Collects script items; folds a LF right after a CR into the same Enter.
struct OsaScriptBuilder {
    std::vector<OsaScriptItem>* pItems;
    bool bAfterCr = false;
};

void OsaAddKey(OsaScriptBuilder& builder, int32_t nKey) {
    builder.pItems->push_back({OsaScriptItemKind::kKey, nKey});
    builder.bAfterCr = false;
}

void OsaAddCr(OsaScriptBuilder& builder) {
    OsaAddKey(builder, kOsaKeyEnter);
    builder.bAfterCr = true;
}

void OsaAddLf(OsaScriptBuilder& builder) {
    if (builder.bAfterCr) {
        builder.bAfterCr = false;
        return;
    }
    OsaAddKey(builder, kOsaKeyEnter);
}

void OsaAddRawChar(OsaScriptBuilder& builder, char c) {
    if (c == '\r') return OsaAddCr(builder);
    if (c == '\n') return OsaAddLf(builder);
    OsaAddKey(builder, static_cast<unsigned char>(c));
}

int32_t OsaHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses the escape whose backslash is at nPos. Returns null and its length in *pcbEscape, or the
// reason it is malformed (nothing added then).
const char* OsaParseEscape(std::string_view text, size_t nPos, OsaScriptBuilder& builder, size_t* pcbEscape) {
    if (nPos + 1 >= text.size()) return "a backslash ends the script";
    *pcbEscape = 2;
    switch (text[nPos + 1]) {
    case 'r':
        OsaAddCr(builder);
        return nullptr;
    case 'n':
        OsaAddLf(builder);
        return nullptr;
    case '\\':
        OsaAddKey(builder, '\\');
        return nullptr;
    case 'x': {
        if (nPos + 3 >= text.size()) return "\\x needs two hex digits";
        const int32_t nHigh = OsaHexValue(text[nPos + 2]);
        const int32_t nLow = OsaHexValue(text[nPos + 3]);
        if (nHigh < 0 || nLow < 0) return "\\x needs two hex digits";
        OsaAddKey(builder, nHigh * 16 + nLow);
        *pcbEscape = 4;
        return nullptr;
    }
    case 'w': {
        size_t nEnd = nPos + 2;
        int64_t nMilliseconds = 0;
        bool bTooLong = false;
        while (nEnd < text.size() && text[nEnd] >= '0' && text[nEnd] <= '9') {
            nMilliseconds = nMilliseconds * 10 + (text[nEnd] - '0');
            if (nMilliseconds > std::numeric_limits<int32_t>::max()) {
                bTooLong = true;
                nMilliseconds = 0;
            }
            ++nEnd;
        }
        if (nEnd == nPos + 2) return "\\w needs a number of milliseconds";
        if (bTooLong) return "\\w wait is longer than 2147483647 ms";
        if (nEnd >= text.size() || text[nEnd] != ';') return "\\w needs a ';' after its milliseconds";
        builder.pItems->push_back({OsaScriptItemKind::kWait, static_cast<int32_t>(nMilliseconds)});
        builder.bAfterCr = false;
        *pcbEscape = nEnd + 1 - nPos;
        return nullptr;
    }
    default:
        return "unknown escape";
    }
}

}  // namespace

OsaScriptParse OsaParseScript(std::string_view text) {
    OsaScriptParse parse;
    OsaScriptBuilder builder{&parse.items};
    size_t nPos = 0;
    while (nPos < text.size()) {
        if (text[nPos] != '\\' || parse.bMalformed) {
            OsaAddRawChar(builder, text[nPos]);
            ++nPos;
            continue;
        }
        size_t cbEscape = 0;
        const char* pszReason = OsaParseEscape(text, nPos, builder, &cbEscape);
        if (pszReason != nullptr) {
            // The loop takes this backslash again, now as a plain key.
            parse.bMalformed = true;
            parse.nErrorOffset = nPos;
            parse.pszReason = pszReason;
            continue;
        }
        nPos += cbEscape;
    }
    return parse;
}

std::string OsaScriptErrorLine(const OsaScriptParse& parse) {
    if (!parse.bMalformed) return {};
    char szLine[160];
    std::snprintf(szLine, sizeof(szLine),
                  "OsaConsoleInput: malformed escape at offset %zu (%s); the rest of the script is taken literally",
                  parse.nErrorOffset, parse.pszReason);
    return szLine;
}

// ---- Key delivery core ----------------------------------------------------------------------

namespace {

// The waiter served next: the newest one that did not ask on the console thread, else the newest.
// Called with the lock held and at least one waiter.
OsaKeyWaiter* OsaKeyCoreNext(OsaKeyCore& core) {
    for (auto it = core.waiters.rbegin(); it != core.waiters.rend(); ++it) {
        if (!(*it)->bConsole) return *it;
    }
    return core.waiters.back();
}

// Hands produced keys to the waiter served next while it wants one. Called with the lock held.
void OsaKeyCoreDispatch(OsaKeyCore& core) {
    while (!core.produced.empty() && !core.waiters.empty() && OsaKeyCoreNext(core)->bWant) {
        OsaKeyWaiter* pWaiter = OsaKeyCoreNext(core);
        pWaiter->nKey = core.produced.front();
        pWaiter->bWant = false;
        core.produced.pop_front();
    }
    core.cvChanged.notify_all();
}

// Turns one source byte into a key, or kOsaEndOfInput, or nothing (returns false) for the LF of a
// CR LF pair. Called by the producer with the lock held.
bool OsaKeyCoreTranslate(OsaKeyCore& core, int32_t nByte, int32_t* pnKey) {
    if (nByte < 0) {
        core.bSourceEnded = true;
        *pnKey = kOsaEndOfInput;
        return true;
    }
    const bool bAfterCr = core.bLastByteWasCr;
    core.bLastByteWasCr = nByte == '\r';
    if (nByte == '\n' && bAfterCr) return false;
    *pnKey = (nByte == '\r' || nByte == '\n') ? kOsaKeyEnter : nByte;
    return true;
}

// One producer step: serve a script wait, or take the next scripted key, or read one byte. The lock
// is released while waiting or reading; no other thread produces meanwhile.
void OsaKeyCoreProduce(OsaKeyCore& core, std::unique_lock<std::mutex>& guard) {
    core.bProducing = true;
    int32_t nKey = 0;
    bool bHaveKey = false;
    if (!core.script.empty()) {
        const OsaScriptItem item = core.script.front();
        core.script.pop_front();
        if (item.kind == OsaScriptItemKind::kWait) {
            const OsaSleepFn pfnSleep = core.pfnSleep;
            void* pContext = core.pSleepContext;
            guard.unlock();
            if (pfnSleep != nullptr) {
                pfnSleep(pContext, item.nValue);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(item.nValue));
            }
            guard.lock();
        } else {
            nKey = item.nValue;
            bHaveKey = true;
        }
    } else if (core.bSourceEnded || core.pfnSource == nullptr) {
        nKey = kOsaEndOfInput;
        bHaveKey = true;
    } else {
        const OsaByteSourceFn pfnSource = core.pfnSource;
        void* pContext = core.pSourceContext;
        guard.unlock();
        const int32_t nByte = pfnSource(pContext);
        guard.lock();
        bHaveKey = OsaKeyCoreTranslate(core, nByte, &nKey);
    }
    core.bProducing = false;
    if (bHaveKey) core.produced.push_back(nKey);
    OsaKeyCoreDispatch(core);
}

// Blocks until the waiter holds a key, producing keys whenever it is this thread's turn.
int32_t OsaKeyCoreAwait(OsaKeyCore& core, OsaKeyWaiter& waiter, std::unique_lock<std::mutex>& guard) {
    for (;;) {
        if (!waiter.bWant) return waiter.nKey;
        if (!core.bProducing && core.produced.empty() && OsaKeyCoreNext(core)->bWant) {
            OsaKeyCoreProduce(core, guard);
            continue;
        }
        core.cvChanged.wait(guard);
    }
}

void OsaKeyCoreAddWaiter(OsaKeyCore& core, OsaKeyWaiter& waiter) {
    waiter.bWant = true;
    waiter.bConsole = core.consoleThread == std::this_thread::get_id();
    core.waiters.push_back(&waiter);
    OsaKeyCoreDispatch(core);
}

void OsaKeyCoreRemoveWaiter(OsaKeyCore& core, OsaKeyWaiter& waiter) {
    core.waiters.erase(std::find(core.waiters.begin(), core.waiters.end(), &waiter));
    OsaKeyCoreDispatch(core);
}

void OsaKeyCoreEcho(OsaKeyCore& core, const char* pText, size_t cbText) {
    if (core.pfnEcho != nullptr) core.pfnEcho(core.pEchoContext, pText, cbText);
}

}  // namespace

void OsaKeyCoreSetup(OsaKeyCore& core, OsaByteSourceFn pfnSource, void* pSourceContext, OsaEchoFn pfnEcho,
                     void* pEchoContext) {
    std::lock_guard<std::mutex> guard(core.lock);
    core.pfnSource = pfnSource;
    core.pSourceContext = pSourceContext;
    core.pfnEcho = pfnEcho;
    core.pEchoContext = pEchoContext;
}

void OsaKeyCoreSetConsoleThread(OsaKeyCore& core) {
    std::lock_guard<std::mutex> guard(core.lock);
    core.consoleThread = std::this_thread::get_id();
}

void OsaKeyCoreSetSleep(OsaKeyCore& core, OsaSleepFn pfnSleep, void* pSleepContext) {
    std::lock_guard<std::mutex> guard(core.lock);
    core.pfnSleep = pfnSleep;
    core.pSleepContext = pSleepContext;
}

void OsaKeyCoreQueueScript(OsaKeyCore& core, const std::vector<OsaScriptItem>& items) {
    std::lock_guard<std::mutex> guard(core.lock);
    core.script.insert(core.script.end(), items.begin(), items.end());
    core.cvChanged.notify_all();
}

int32_t OsaKeyCoreGetCh(OsaKeyCore& core) {
    OsaKeyWaiter waiter;
    std::unique_lock<std::mutex> guard(core.lock);
    OsaKeyCoreAddWaiter(core, waiter);
    const int32_t nKey = OsaKeyCoreAwait(core, waiter, guard);
    OsaKeyCoreRemoveWaiter(core, waiter);
    return nKey == kOsaEndOfInput ? kOsaKeyQuit : nKey;
}

bool OsaKeyCoreInputEnded(OsaKeyCore& core) {
    std::lock_guard<std::mutex> guard(core.lock);
    return core.script.empty() && core.produced.empty() && (core.bSourceEnded || core.pfnSource == nullptr);
}

void OsaKeyCoreGetStr(OsaKeyCore& core, char* pszBuffer, size_t cbCapacity) {
    if (pszBuffer == nullptr) cbCapacity = 0;
    const size_t cbMaxText = cbCapacity > 0 ? cbCapacity - 1 : 0;
    size_t cbText = 0;
    OsaKeyWaiter waiter;
    std::unique_lock<std::mutex> guard(core.lock);
    OsaKeyCoreAddWaiter(core, waiter);
    for (;;) {
        const int32_t nKey = OsaKeyCoreAwait(core, waiter, guard);
        if (nKey == kOsaKeyEnter || nKey == kOsaEndOfInput) break;
        // The waiter keeps its place in the list while its line is echoed and stored: a question
        // asked on another thread meanwhile still gets the next key.
        guard.unlock();
        if (nKey == kOsaKeyBackspace || nKey == kOsaKeyDelete) {
            if (cbText > 0) {
                --cbText;
                OsaKeyCoreEcho(core, "\b \b", 3);
            }
        } else if (nKey >= 0x20 && cbText < cbMaxText) {
            pszBuffer[cbText++] = static_cast<char>(nKey);
            const char c = static_cast<char>(nKey);
            OsaKeyCoreEcho(core, &c, 1);
        }
        guard.lock();
        waiter.bWant = true;
        OsaKeyCoreDispatch(core);
    }
    OsaKeyCoreRemoveWaiter(core, waiter);
    guard.unlock();
    if (cbCapacity > 0) pszBuffer[cbText] = '\0';
    OsaKeyCoreEcho(core, "\n", 1);
}

size_t OsaKeyCoreWaiterCount(OsaKeyCore& core) {
    std::lock_guard<std::mutex> guard(core.lock);
    return core.waiters.size();
}

// ---- Console output -------------------------------------------------------------------------

namespace {

// Never destroyed: threads may still print while the process runs its exit handlers.
std::mutex& OsaConsoleLock() {
    static std::mutex* s_pLock = new std::mutex;
    return *s_pLock;
}

}  // namespace

void OsaConsoleWrite(const char* pText, size_t cbText) {
    std::lock_guard<std::mutex> guard(OsaConsoleLock());
    if (cbText > 0) std::fwrite(pText, 1, cbText, stdout);
    std::fflush(stdout);
}

std::string OsaFormatV(const char* pszFormat, va_list args) {
    va_list argsAgain;
    va_copy(argsAgain, args);
    char szShort[512];
    const int nLength = std::vsnprintf(szShort, sizeof(szShort), pszFormat, args);
    std::string text;
    if (nLength >= 0 && static_cast<size_t>(nLength) < sizeof(szShort)) {
        text.assign(szShort, static_cast<size_t>(nLength));
    } else if (nLength >= 0) {
        std::vector<char> longText(static_cast<size_t>(nLength) + 1);
        std::vsnprintf(longText.data(), longText.size(), pszFormat, argsAgain);
        text.assign(longText.data(), static_cast<size_t>(nLength));
    }
    va_end(argsAgain);
    return text;
}

void OsaConsoleVWrite(const char* pszFormat, va_list args) {
    if (pszFormat == nullptr) return;
    const std::string text = OsaFormatV(pszFormat, args);
    OsaConsoleWrite(text.data(), text.size());
}

extern "C" {

void OsaConsoleInput(const char* pszScript) {
    if (pszScript == nullptr) return;
    const OsaScriptParse parse = OsaParseScript(pszScript);
    if (parse.bMalformed) std::fprintf(stderr, "%s\n", OsaScriptErrorLine(parse).c_str());
    OsaKeyCoreQueueScript(OsaConsoleKeys(), parse.items);
}

int32_t OsaConsoleGetCh(void) { return OsaKeyCoreGetCh(OsaConsoleKeys()); }

int32_t OsaConsoleInputEnded(void) { return OsaKeyCoreInputEnded(OsaConsoleKeys()) ? 1 : 0; }

void OsaConsoleGetStr(char* pszBuffer, size_t cbCapacity) { OsaKeyCoreGetStr(OsaConsoleKeys(), pszBuffer, cbCapacity); }

void OsaConsolePrintF(const char* pszFormat, va_list args) { OsaConsoleVWrite(pszFormat, args); }

char* OsaStdStrUpr(char* pszText) {
    if (pszText == nullptr) return nullptr;
    // ASCII only, whatever the locale or code page: the same text gives the same result on every machine.
    for (char* p = pszText; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return pszText;
}

}  // extern "C"

bool OsaRealTimeTurnedOff(char* pszWhy, size_t cbWhy) {
    const char* pszValue = std::getenv(kOsaNoRealTimeVariable);
    if (pszValue == nullptr || pszValue[0] == '\0' || std::strcmp(pszValue, "0") == 0) return false;
    if (pszWhy != nullptr && cbWhy > 0) std::snprintf(pszWhy, cbWhy, "turned off by %s", kOsaNoRealTimeVariable);
    return true;
}
