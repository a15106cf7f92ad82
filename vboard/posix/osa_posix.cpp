// Placeholder OS layer on POSIX: plain blocking input, to be replaced by the full layer.
#include <unistd.h>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include "platform/osa.h"

namespace {
std::mutex g_printLock;
std::string g_script;
size_t g_nScriptPos = 0;
std::mutex g_inputLock;

int OsaNextByte() {
    std::lock_guard<std::mutex> guard(g_inputLock);
    if (g_nScriptPos < g_script.size()) return static_cast<unsigned char>(g_script[g_nScriptPos++]);
    unsigned char c = 0;
    if (read(0, &c, 1) != 1) return -1;
    return c;
}
}  // namespace

extern "C" {
void OsaConsoleInit(void) {}
void OsaConsoleExit(void) {}
void OsaConsoleInput(const char* pszScript) { g_script = pszScript ? pszScript : ""; }
int32_t OsaConsoleGetCh(void) {
    const int c = OsaNextByte();
    if (c < 0) return 'q';
    return c == '\n' ? 13 : c;
}
void OsaConsoleGetStr(char* pszBuffer, size_t cbCapacity) {
    size_t n = 0;
    for (;;) {
        const int c = OsaNextByte();
        if (c < 0 || c == '\n' || c == '\r') break;
        if (n + 1 < cbCapacity) pszBuffer[n++] = static_cast<char>(c);
    }
    if (cbCapacity > 0) pszBuffer[n] = '\0';
}
void OsaConsolePrintF(const char* pszFormat, va_list args) {
    std::lock_guard<std::mutex> guard(g_printLock);
    std::vfprintf(stdout, pszFormat, args);
    std::fflush(stdout);
}
int32_t OsaThreadStart(OSA_THREAD_FN pfn, void* pArg) {
    std::thread([pfn, pArg] { pfn(pArg); }).detach();
    return 0;
}
void OsaThreadSleep(int32_t nMilliseconds) {
    if (nMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}
struct tm* OsaStdLocalTime(const int64_t* pnSeconds) {
    static thread_local struct tm s_tm;
    if (*pnSeconds < 0) return nullptr;
    const time_t t = static_cast<time_t>(*pnSeconds);
    return localtime_r(&t, &s_tm);
}
char* OsaStdStrUpr(char* pszText) {
    for (char* p = pszText; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return pszText;
}
}
