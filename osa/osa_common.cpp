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

// What waits for the console, and what it did not get. Every field is guarded by lock.
struct OsaConsoleOut {
    std::mutex lock;
    std::condition_variable cvWork;      // text was queued
    std::condition_variable cvWritten;   // the writer finished a piece
    std::string queued;                  // handed over, not yet taken by the writer
    size_t cbInFlight = 0;               // taken by the writer and being written
    uint64_t nPiecesWritten = 0;         // the writer's progress, for the waits
    bool bThread = false;                // the writer thread was started
    bool bDropping = false;              // texts are dropped until half the buffer is free again
    uint64_t nUnsaid = 0;                // line ends dropped and not yet said
    bool bDroppedMidLine = false;        // the last dropped text did not end its line
    char cLastShown = '\n';              // the last byte handed over for the console
    uint64_t nDroppedLines = 0;          // since the process started
};

// Never destroyed: threads may still print while the process runs its exit handlers.
OsaConsoleOut& OsaConsoleOutput() {
    static OsaConsoleOut* s_pOut = new OsaConsoleOut;
    return *s_pOut;
}

uint32_t OsaConsoleWriterMain(void*) {
    OsaConsoleOut& out = OsaConsoleOutput();
    std::string piece;
    std::unique_lock<std::mutex> guard(out.lock);
    for (;;) {
        out.cvWork.wait(guard, [&out] { return !out.queued.empty(); });
        piece.clear();
        piece.swap(out.queued);
        out.cbInFlight = piece.size();
        guard.unlock();
        // A console that failed (closed) loses the piece; the log has its lines.
        OsaPlatformConsoleWriteRaw(piece.data(), piece.size());
        guard.lock();
        out.cbInFlight = 0;
        ++out.nPiecesWritten;
        out.cvWritten.notify_all();
    }
}

void OsaConsoleAtExit(void) { OsaConsoleSettle(kOsaConsoleEndWaitMs, kOsaConsoleEndStallMs); }

// Counts a text the console does not get. Called with the lock held.
void OsaConsoleDrop(OsaConsoleOut& out, const char* pText, size_t cbText) {
    const auto nLineEnds = static_cast<uint64_t>(std::count(pText, pText + cbText, '\n'));
    out.nUnsaid += nLineEnds;
    out.nDroppedLines += nLineEnds;
    out.bDroppedMidLine = pText[cbText - 1] != '\n';
}

// The line that says what was dropped, on a line of its own, when anything is unsaid. Called with the
// lock held; the count is said once.
void OsaConsoleTakeUnsaid(OsaConsoleOut& out, std::string* pText) {
    if (out.nUnsaid == 0 && !out.bDroppedMidLine) return;
    if (out.bDroppedMidLine) ++out.nDroppedLines;
    const uint64_t nLines = out.nUnsaid + (out.bDroppedMidLine ? 1 : 0);
    char szLine[96];
    std::snprintf(szLine, sizeof(szLine), "%s%llu %s not shown on the console\n", out.cLastShown != '\n' ? "\n" : "",
                  static_cast<unsigned long long>(nLines), nLines == 1 ? "line" : "lines");
    pText->append(szLine);
    out.nUnsaid = 0;
    out.bDroppedMidLine = false;
}

// Hands text (not empty) to the console: written at once when nothing waits and the console never
// waits, else queued for the writer. Called with the lock held.
void OsaConsoleHandOver(OsaConsoleOut& out, const std::string& text) {
    out.cLastShown = text.back();
    if (out.queued.empty() && out.cbInFlight == 0 && OsaPlatformConsoleNeverWaits()) {
        // Written here, under the lock, so that the texts keep their order.
        OsaPlatformConsoleWriteRaw(text.data(), text.size());
        return;
    }
    out.queued += text;
    if (!out.bThread && OsaThreadStart(OsaConsoleWriterMain, nullptr) == 0) {
        out.bThread = true;
        std::atexit(OsaConsoleAtExit);
    }
    if (!out.bThread) {
        // No thread to write behind us: the console is written here, as it always was.
        const std::string all = std::move(out.queued);
        out.queued.clear();
        OsaPlatformConsoleWriteRaw(all.data(), all.size());
        return;
    }
    out.cvWork.notify_one();
}

}  // namespace

void OsaConsoleWrite(const char* pText, size_t cbText) {
    if (pText == nullptr || cbText == 0) return;
    OsaConsoleOut& out = OsaConsoleOutput();
    std::lock_guard<std::mutex> guard(out.lock);
    const size_t cbWaiting = out.queued.size() + out.cbInFlight;
    if (out.bDropping && cbWaiting > kOsaConsoleBufferBytes / 2) return OsaConsoleDrop(out, pText, cbText);
    if (cbWaiting > 0 && cbWaiting + cbText > kOsaConsoleBufferBytes) {
        out.bDropping = true;
        return OsaConsoleDrop(out, pText, cbText);
    }
    out.bDropping = false;
    std::string text;
    OsaConsoleTakeUnsaid(out, &text);
    text.append(pText, cbText);
    OsaConsoleHandOver(out, text);
}

bool OsaConsoleSettle(int32_t nMilliseconds, int32_t nStallMs) {
    OsaConsoleOut& out = OsaConsoleOutput();
    // System-clock deadlines: the steady-clock waits of the standard library are invisible to
    // ThreadSanitizer.
    using Clock = std::chrono::system_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nMilliseconds);
    Clock::time_point stallDeadline = Clock::now() + std::chrono::milliseconds(nStallMs);
    std::unique_lock<std::mutex> guard(out.lock);
    uint64_t nSeen = out.nPiecesWritten;
    for (;;) {
        if (out.queued.empty() && out.cbInFlight == 0) {
            std::string text;
            OsaConsoleTakeUnsaid(out, &text);
            if (text.empty()) return true;
            // The console takes output again: the dropped lines are said now.
            out.bDropping = false;
            OsaConsoleHandOver(out, text);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline || now >= stallDeadline) return false;
        out.cvWritten.wait_until(guard, deadline < stallDeadline ? deadline : stallDeadline);
        if (out.nPiecesWritten != nSeen) {
            nSeen = out.nPiecesWritten;
            stallDeadline = Clock::now() + std::chrono::milliseconds(nStallMs);
        }
    }
}

uint64_t OsaConsoleDroppedLines(void) {
    OsaConsoleOut& out = OsaConsoleOutput();
    std::lock_guard<std::mutex> guard(out.lock);
    return out.nDroppedLines;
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
