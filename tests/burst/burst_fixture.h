// Test fixture for the burst data path: fresh sender and receiver records, known options, captured output.
// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "burst/receiver.h"
#include "burst/records.h"
#include "burst/sender.h"
#include "core/options.h"
#include "platform/osa.h"
#include "support/portable.h"

// The bytes as "0A 1B ..." (each byte, then a blank), for comparing buffers in failure messages.
inline std::string Bytes(const uint8_t* p, size_t n) {
    std::string text;
    char sz[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(sz, sizeof(sz), "%02X ", p[i]);
        text += sz;
    }
    return text;
}

inline void ResetBurstRecords() {
    DemoBurstRecordsReset();
    g_nSendLiDefault = 0;
    g_nSendTsDefault = 1;
    g_nRecvTsDefault = -1;
}

class BurstRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nBoardType = g_Options.nBoardType;
        m_nBurstHighways = g_Options.nBurstHighways;
        m_nActiveLi = g_Options.nActiveLi.load();
        g_Options.nBoardType = 89;
        g_Options.nBurstHighways = 1;
        g_Options.nActiveLi.store(0);
        TestUseUtc();
        ResetBurstRecords();
    }
    void TearDown() override {
        ResetBurstRecords();
        g_Options.nBoardType = m_nBoardType;
        g_Options.nBurstHighways = m_nBurstHighways;
        g_Options.nActiveLi.store(m_nActiveLi);
    }
public:
    // Runs fn with standard output captured and returns what it printed.
    template <typename Fn>
    static std::string Capture(Fn fn) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
    // Keys and lines for the prompts of the next command ('\n' is Enter).
    static void Answer(const char* pszKeys) { OsaConsoleInput(pszKeys); }
    // A temporary file holding the given bytes, or an empty one; the caller deletes the path.
    static std::string MakeFile(const std::string& bytes) {
        char szPath[] = "/tmp/vornburst_testXXXXXX";
        const int fd = mkstemp(szPath);
        EXPECT_GE(fd, 0);
        FILE* pFile = fdopen(fd, "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
        return szPath;
    }

    static std::string ReadFileBytes(const std::string& path) {
        std::string bytes;
        FILE* pFile = std::fopen(path.c_str(), "rb");
        if (pFile == nullptr) return "<missing>";
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof(chunk), pFile)) > 0) bytes.append(chunk, n);
        std::fclose(pFile);
        return bytes;
    }

private:
    int32_t m_nBoardType = 0;
    int32_t m_nBurstHighways = 0;
    int32_t m_nActiveLi = 0;
};
