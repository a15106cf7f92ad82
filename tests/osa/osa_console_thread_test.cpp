// Key delivery with a console thread: a line read of a command's prompt waits behind a question that
// another thread asked first.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include "osa_common.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;

struct Input {
    std::mutex lock;
    std::condition_variable cvFed;
    std::string bytes;
    bool bClosed = false;
};

int32_t InputRead(void* pContext) {
    Input& input = *static_cast<Input*>(pContext);
    std::unique_lock<std::mutex> guard(input.lock);
    input.cvFed.wait(guard, [&] { return !input.bytes.empty() || input.bClosed; });
    if (input.bytes.empty()) return kOsaEndOfInput;
    const int32_t nByte = static_cast<unsigned char>(input.bytes.front());
    input.bytes.erase(0, 1);
    return nByte;
}

void Type(Input& input, const std::string& bytes, bool bClose = false) {
    std::lock_guard<std::mutex> guard(input.lock);
    input.bytes += bytes;
    input.bClosed = input.bClosed || bClose;
    input.cvFed.notify_all();
}

bool WaitForWaiters(OsaKeyCore& core, size_t nWaiters) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (OsaKeyCoreWaiterCount(core) != nWaiters) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Ends the input when a test stops early, so that every reader returns and can be joined.
struct CloseInput {
    Input& input;
    ~CloseInput() { Type(input, "", true); }
};

}  // namespace

TEST(OsaConsoleThread, ConsoleLineReadWaitsBehindAPendingQuestion) {
    Input input;
    OsaKeyCore core;
    OsaKeyCoreSetup(core, InputRead, &input, nullptr, nullptr);
    char szLine[16] = "";
    auto question = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(core); });
    CloseInput closeQuestion{input};
    ASSERT_TRUE(WaitForWaiters(core, 1));
    auto line = std::async(std::launch::async, [&] {
        OsaKeyCoreSetConsoleThread(core);
        OsaKeyCoreGetStr(core, szLine, sizeof(szLine));
    });
    CloseInput closeLine{input};
    ASSERT_TRUE(WaitForWaiters(core, 2));
    Type(input, "n12\r", true);
    ASSERT_EQ(std::future_status::ready, question.wait_for(kDeadline));
    EXPECT_EQ('n', question.get());
    ASSERT_EQ(std::future_status::ready, line.wait_for(kDeadline));
    EXPECT_STREQ("12", szLine);
}
