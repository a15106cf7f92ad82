// One interactive run of the program, driven key by key, for end-to-end tests that react to its output.
// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "support/e2e.h"

class E2eSession {
public:
    static constexpr int kWaitMs = 60000;   // sanitizer builds are slow; a healthy run needs far less

    explicit E2eSession(std::vector<std::string> args = {"/TU"}, const std::string& scenario = "",
                        int nProcessTimeoutMs = 240000) {
        E2eOptions options;
        options.args = std::move(args);
        options.scenario = scenario;
        options.nTimeoutMs = nProcessTimeoutMs;
        m_pProcess = StartProgram(options);
    }
    ~E2eSession() {
        if (m_pProcess != nullptr) FinishProgram(m_pProcess);
    }
    E2eSession(const E2eSession&) = delete;
    E2eSession& operator=(const E2eSession&) = delete;

    ::testing::AssertionResult Wait(const std::string& text, size_t nOccurrences = 1, int nTimeoutMs = kWaitMs) {
        if (WaitForOutput(m_pProcess, text, nTimeoutMs, nOccurrences)) return ::testing::AssertionSuccess();
        const std::string out = CurrentOutput(m_pProcess);
        return ::testing::AssertionFailure() << "waited for " << nOccurrences << " x \"" << text << "\"; output ends:\n"
                                             << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    }
    // Sends keys, then waits until text has shown up once more than it had before them.
    ::testing::AssertionResult KeysThenWait(const std::string& keys, const std::string& text) {
        const size_t nBefore = CountOccurrences(CurrentOutput(m_pProcess), text);
        SendKeys(m_pProcess, keys);
        return Wait(text, nBefore + 1);
    }
    // Waits until text has shown up nMore more times than it has so far.
    ::testing::AssertionResult WaitMore(const std::string& text, size_t nMore) {
        return Wait(text, CountOccurrences(CurrentOutput(m_pProcess), text) + nMore);
    }
    void Keys(const std::string& keys) { SendKeys(m_pProcess, keys); }
    std::string Out() { return CurrentOutput(m_pProcess); }
    std::string Dir() { return ProcessDir(m_pProcess); }
    std::string Path(const std::string& name) { return ProcessDir(m_pProcess) + "/" + name; }
    // Closes standard input (the program reads 'q') and waits for the end.
    E2eResult Finish() {
        E2eResult result = FinishProgram(m_pProcess);
        m_pProcess = nullptr;
        return result;
    }

private:
    E2eProcess* m_pProcess = nullptr;
};
