// Key delivery: script before input, line ends, line reading, waits and the newest-waiter rule, and a
// line read of a console thread's prompt behind a question that another thread asked first.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "osa_common.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;

// A byte source fed by the test; a read blocks until a byte is fed or the source is closed.
struct FeedSource {
    std::mutex lock;
    std::condition_variable cvFed;
    std::string bytes;
    bool bClosed = false;
};

int32_t FeedRead(void* pContext) {
    FeedSource& source = *static_cast<FeedSource*>(pContext);
    std::unique_lock<std::mutex> guard(source.lock);
    source.cvFed.wait(guard, [&] { return !source.bytes.empty() || source.bClosed; });
    if (source.bytes.empty()) return kOsaEndOfInput;
    const int32_t nByte = static_cast<unsigned char>(source.bytes.front());
    source.bytes.erase(0, 1);
    return nByte;
}

void Feed(FeedSource& source, const std::string& bytes, bool bClose = false) {
    std::lock_guard<std::mutex> guard(source.lock);
    source.bytes += bytes;
    source.bClosed = source.bClosed || bClose;
    source.cvFed.notify_all();
}

// Collects the echo. With cHold set, the echo of that character blocks until released, which holds
// a line reader in the middle of handling a key.
struct EchoSink {
    std::mutex lock;
    std::condition_variable cvReleased;
    std::string text;
    char cHold = 0;
    bool bHolding = false;
    bool bReleased = false;
};

void EchoAppend(void* pContext, const char* pText, size_t cbText) {
    EchoSink& sink = *static_cast<EchoSink*>(pContext);
    std::unique_lock<std::mutex> guard(sink.lock);
    sink.text.append(pText, cbText);
    if (sink.cHold != 0 && cbText == 1 && pText[0] == sink.cHold) {
        sink.bHolding = true;
        sink.cvReleased.wait(guard, [&] { return sink.bReleased; });
        sink.bHolding = false;
    }
}

// What action does or returns, done under the record's lock.
template <typename Record, typename Action>
auto UnderLock(Record& record, Action action) {
    std::lock_guard<std::mutex> guard(record.lock);
    return action();
}

bool EchoHolding(EchoSink& sink) { return UnderLock(sink, [&] { return sink.bHolding; }); }
std::string EchoText(EchoSink& sink) { return UnderLock(sink, [&] { return sink.text; }); }
void ReleaseEcho(EchoSink& sink) {
    UnderLock(sink, [&] {
        sink.bReleased = true;
        sink.cvReleased.notify_all();
    });
}

template <typename Predicate>
bool WaitUntil(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Script waits that last until the test opens the gate.
struct SleepGate {
    std::mutex lock;
    std::condition_variable cvOpened;
    bool bSleeping = false;
    bool bOpen = false;
    std::vector<int32_t> waits;
};

void GateSleep(void* pContext, int32_t nMilliseconds) {
    SleepGate& gate = *static_cast<SleepGate*>(pContext);
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.waits.push_back(nMilliseconds);
    gate.bSleeping = true;
    gate.cvOpened.wait(guard, [&] { return gate.bOpen; });
    gate.bSleeping = false;
}

bool GateSleeping(SleepGate& gate) { return UnderLock(gate, [&] { return gate.bSleeping; }); }
std::vector<int32_t> GateWaits(SleepGate& gate) { return UnderLock(gate, [&] { return gate.waits; }); }
void OpenGate(SleepGate& gate) {
    UnderLock(gate, [&] {
        gate.bOpen = true;
        gate.cvOpened.notify_all();
    });
}

// A core whose byte source holds fixed bytes and then ends.
struct KeyBench {
    FeedSource source;
    EchoSink echo;
    OsaKeyCore core;
    explicit KeyBench(const std::string& input = "", bool bClosed = true) {
        Feed(source, input, bClosed);
        OsaKeyCoreSetup(core, FeedRead, &source, EchoAppend, &echo);
    }
};

// Declared after a test's futures: if the test stops early, ends the input and opens the gate, so
// every reader thread returns and the futures can be destroyed.
struct ReleaseReaders {
    FeedSource& source;
    SleepGate* pGate = nullptr;
    EchoSink* pEcho = nullptr;
    ~ReleaseReaders() {
        if (pGate != nullptr) OpenGate(*pGate);
        if (pEcho != nullptr) ReleaseEcho(*pEcho);
        Feed(source, "", true);
    }
};

std::vector<int32_t> ReadKeys(OsaKeyCore& core, size_t nCount) {
    std::vector<int32_t> keys;
    for (size_t i = 0; i < nCount; ++i) keys.push_back(OsaKeyCoreGetCh(core));
    return keys;
}

}  // namespace

TEST(OsaKeys, ScriptComesBeforeInputAndExhaustedInputGivesQuitEveryTime) {
    KeyBench bench("cd", false);
    OsaKeyCoreQueueScript(bench.core, OsaParseScript("ab").items);
    EXPECT_EQ((std::vector<int32_t>{'a', 'b', 'c'}), ReadKeys(bench.core, 3));
    // A script queued later still goes before input not yet read.
    OsaKeyCoreQueueScript(bench.core, OsaParseScript("x\\r").items);
    Feed(bench.source, "", true);
    EXPECT_EQ((std::vector<int32_t>{'x', 13, 'd', 'q', 'q', 'q'}), ReadKeys(bench.core, 6));
    char szLine[16] = "sentinel";
    OsaKeyCoreGetStr(bench.core, szLine, sizeof(szLine));
    EXPECT_STREQ("", szLine);
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));
}

TEST(OsaKeys, InputEndedTellsATypedQFromTheEndOfInput) {
    KeyBench bench("q", false);
    OsaKeyCoreQueueScript(bench.core, OsaParseScript("q").items);
    EXPECT_FALSE(OsaKeyCoreInputEnded(bench.core));
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));   // scripted
    EXPECT_FALSE(OsaKeyCoreInputEnded(bench.core));
    Feed(bench.source, "", true);
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));   // typed, the last byte before the end
    EXPECT_FALSE(OsaKeyCoreInputEnded(bench.core));
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));   // the end of input
    EXPECT_TRUE(OsaKeyCoreInputEnded(bench.core));
    OsaKeyCore core;
    EXPECT_TRUE(OsaKeyCoreInputEnded(core));       // no source, no script
}

TEST(OsaKeys, InputLineEndsAreOneEnterEach) {
    KeyBench bench("a\r\nb\nc\rd\n\n\r\r\n\x0d\x0a\x0a");
    EXPECT_EQ((std::vector<int32_t>{'a', 13, 'b', 13, 'c', 13, 'd', 13, 13, 13, 13, 13, 13, 'q'}),
              ReadKeys(bench.core, 14));
}

TEST(OsaKeys, CoreWithoutSourceServesOnlyItsScript) {
    OsaKeyCore core;
    OsaKeyCoreQueueScript(core, OsaParseScript("k").items);
    EXPECT_EQ((std::vector<int32_t>{'k', 'q', 'q'}), ReadKeys(core, 3));
}

TEST(OsaKeys, LineReaderBoundsEchoesAndEditsTheLine) {
    const std::string s20 = "abcdefghijklmnopqrst";
    const std::string s300(300, 'x');
    struct {
        const char* pszName;
        std::string input;
        size_t cbCapacity;
        std::string want;
        std::string wantEcho;
    } cases[] = {
        {"plain", "hello world\r", 16, "hello world", "hello world\n"},
        {"empty line", "\r\n", 16, "", "\n"},
        {"cut at 16", s20 + "\r", 16, s20.substr(0, 15), s20.substr(0, 15) + "\n"},
        {"cut at 260", s300 + "\n", 260, s300.substr(0, 259), s300.substr(0, 259) + "\n"},
        {"capacity 1", "abc\r", 1, "", "\n"},
        {"backspace and delete", "abc\x08" "d\x7f\x7f" "e\r", 16, "ae", "abc\b \bd\b \b\b \be\n"},
        {"backspace on empty line", "\x08\x7f" "a\r", 16, "a", "a\n"},
        {"backspace after the cut", "abcd\x08" "x\r", 4, "abx", "abc\b \bx\n"},
        {"control keys ignored", "a\x1b" "b\t\x01" "c\r", 16, "abc", "abc\n"},
        {"high codes kept", "\xe9\xff\r", 16, "\xe9\xff", "\xe9\xff\n"},
        {"end of input ends the line", "abc", 16, "abc", "abc\n"},
        {"exhausted input", "", 16, "", "\n"},
    };
    for (auto& c : cases) {
        // The same keys typed on the input and given as a script.
        for (bool bScripted : {false, true}) {
            KeyBench bench(bScripted ? "" : c.input);
            if (bScripted) OsaKeyCoreQueueScript(bench.core, OsaParseScript(c.input).items);
            std::vector<char> buffer(c.cbCapacity + 1, '#');
            OsaKeyCoreGetStr(bench.core, buffer.data(), c.cbCapacity);
            EXPECT_STREQ(c.want.c_str(), buffer.data()) << c.pszName << (bScripted ? " (script)" : " (input)");
            EXPECT_EQ('#', buffer[c.cbCapacity]) << c.pszName;
            EXPECT_EQ(c.wantEcho, EchoText(bench.echo)) << c.pszName << (bScripted ? " (script)" : " (input)");
        }
    }
}

TEST(OsaKeys, LineReaderDropsTheRestOfTheLineOnly) {
    KeyBench bench("0123456789abcdefXYZ\rnext\r");
    char szFirst[16];
    char szSecond[16];
    OsaKeyCoreGetStr(bench.core, szFirst, sizeof(szFirst));
    OsaKeyCoreGetStr(bench.core, szSecond, sizeof(szSecond));
    EXPECT_STREQ("0123456789abcde", szFirst);
    EXPECT_STREQ("next", szSecond);
}

TEST(OsaKeys, CapacityZeroStoresNothingButReadsTheLine) {
    KeyBench bench("abc\rk");
    char sentinel = '#';
    OsaKeyCoreGetStr(bench.core, &sentinel, 0);
    EXPECT_EQ('#', sentinel);
    OsaKeyCoreGetStr(bench.core, nullptr, 16);
    EXPECT_EQ("\n\n", EchoText(bench.echo));
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));  // the null buffer's line was "k" and the end
}

TEST(OsaKeys, ScriptWaitIsServedWhenTheNextKeyIsAsked) {
    KeyBench bench;
    OsaKeyCoreQueueScript(bench.core, OsaParseScript("a\\w150;b").items);
    EXPECT_EQ('a', OsaKeyCoreGetCh(bench.core));
    // Time spent before asking does not count towards the wait.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ('b', OsaKeyCoreGetCh(bench.core));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST(OsaKeys, NewestWaiterGetsTheNextKey) {
    KeyBench bench("", false);
    // The first reader ends up blocked in the byte source; the key it reads belongs to the second.
    auto first = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseFirst{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 1; }));
    auto second = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders release{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 2; }));
    Feed(bench.source, "y");
    ASSERT_EQ(std::future_status::ready, second.wait_for(kDeadline));
    EXPECT_EQ('y', second.get());
    EXPECT_EQ(1u, OsaKeyCoreWaiterCount(bench.core));
    Feed(bench.source, "m");
    ASSERT_EQ(std::future_status::ready, first.wait_for(kDeadline));
    EXPECT_EQ('m', first.get());
}

TEST(OsaKeys, QuestionOnAnotherThreadGoesBeforeTheCommandReaderThatAskedLater) {
    KeyBench bench("", false);
    // The question is asked first; the command reader, on the console thread, asks after it (it had
    // just taken a key and came back for the next one). The question still gets the next key.
    auto question = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseQuestion{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 1; }));
    auto command = std::async(std::launch::async, [&] {
        OsaKeyCoreSetConsoleThread(bench.core);
        return OsaKeyCoreGetCh(bench.core);
    });
    ReleaseReaders releaseCommand{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 2; }));
    Feed(bench.source, "y");
    ASSERT_EQ(std::future_status::ready, question.wait_for(kDeadline));
    EXPECT_EQ('y', question.get());
    Feed(bench.source, "h");
    ASSERT_EQ(std::future_status::ready, command.wait_for(kDeadline));
    EXPECT_EQ('h', command.get());
}

TEST(OsaKeys, QuestionAskedDuringALineReadGetsTheNextKey) {
    KeyBench bench("ab", false);
    bench.echo.cHold = 'b';
    char szLine[16] = "";
    auto line = std::async(std::launch::async, [&] { OsaKeyCoreGetStr(bench.core, szLine, sizeof(szLine)); });
    ReleaseReaders releaseLine{bench.source, nullptr, &bench.echo};
    // The question comes while the line reader is busy with its last key, not waiting for the next.
    ASSERT_TRUE(WaitUntil([&] { return EchoHolding(bench.echo); }));
    auto question = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseQuestion{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 2; }));
    ReleaseEcho(bench.echo);
    Feed(bench.source, "n");
    ASSERT_EQ(std::future_status::ready, question.wait_for(kDeadline));
    EXPECT_EQ('n', question.get());
    Feed(bench.source, "c\r");
    ASSERT_EQ(std::future_status::ready, line.wait_for(kDeadline));
    EXPECT_STREQ("abc", szLine);
    EXPECT_EQ("abc\n", EchoText(bench.echo));
}

TEST(OsaKeys, ScriptedKeyAfterAWaitGoesToTheNewestWaiter) {
    KeyBench bench("", false);
    SleepGate gate;
    OsaKeyCoreSetSleep(bench.core, GateSleep, &gate);
    OsaKeyCoreQueueScript(bench.core, OsaParseScript("\\w300;z").items);
    // The first reader serves the wait; a second reader arriving meanwhile gets the key after it.
    auto first = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseFirst{bench.source, &gate};
    ASSERT_TRUE(WaitUntil([&] { return GateSleeping(gate); }));
    auto second = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseSecond{bench.source, &gate};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 2; }));
    OpenGate(gate);
    ASSERT_EQ(std::future_status::ready, second.wait_for(kDeadline));
    EXPECT_EQ('z', second.get());
    EXPECT_EQ((std::vector<int32_t>{300}), GateWaits(gate));
    Feed(bench.source, "", true);
    ASSERT_EQ(std::future_status::ready, first.wait_for(kDeadline));
    EXPECT_EQ('q', first.get());
}

TEST(OsaKeys, ConcurrentReadersGetEveryKeyExactlyOnce) {
    constexpr size_t kThreads = 4;
    constexpr size_t kKeysEach = 250;
    std::string input;
    for (size_t i = 0; i < kThreads * kKeysEach; ++i) input += static_cast<char>('a' + i % 26);
    KeyBench bench(input);
    std::vector<std::vector<int32_t>> got(kThreads);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] { got[t] = ReadKeys(bench.core, kKeysEach); });
    }
    for (std::thread& reader : readers) reader.join();
    std::string all;
    for (const auto& keys : got) {
        for (int32_t nKey : keys) all += static_cast<char>(nKey);
    }
    std::sort(input.begin(), input.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(input, all);
    EXPECT_EQ('q', OsaKeyCoreGetCh(bench.core));
}

// A line read of a command's prompt on the console thread waits behind a question another thread asked
// first: the question gets the first key, the line the rest.
TEST(OsaConsoleThread, ConsoleLineReadWaitsBehindAPendingQuestion) {
    KeyBench bench("", false);
    char szLine[16] = "";
    auto question = std::async(std::launch::async, [&] { return OsaKeyCoreGetCh(bench.core); });
    ReleaseReaders releaseQuestion{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 1; }));
    auto line = std::async(std::launch::async, [&] {
        OsaKeyCoreSetConsoleThread(bench.core);
        OsaKeyCoreGetStr(bench.core, szLine, sizeof(szLine));
    });
    ReleaseReaders releaseLine{bench.source};
    ASSERT_TRUE(WaitUntil([&] { return OsaKeyCoreWaiterCount(bench.core) == 2; }));
    Feed(bench.source, "n12\r", true);
    ASSERT_EQ(std::future_status::ready, question.wait_for(kDeadline));
    EXPECT_EQ('n', question.get());
    ASSERT_EQ(std::future_status::ready, line.wait_for(kDeadline));
    EXPECT_STREQ("12", szLine);
}
