// Line configuration records: every byte the driver reads, for the switch sets that shape them.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/options.h"
#include "core/switches.h"
#include "devices/line_config.h"

namespace {

struct Field {
    size_t nOffset;
    size_t cbWidth;
    uint32_t nValue;
};

// The record the driver expects, built from its table of offsets, widths and values (little-endian).
std::vector<uint8_t> ExpectedBytes(size_t cbRecord, const std::vector<Field>& fields) {
    std::vector<uint8_t> bytes(cbRecord, 0xEE);  // a byte no field gives: an uncovered byte shows up
    for (const Field& field : fields) {
        for (size_t i = 0; i < field.cbWidth; ++i) {
            bytes[field.nOffset + i] = static_cast<uint8_t>(field.nValue >> (8 * i));
        }
    }
    return bytes;
}

template <typename Record>
std::vector<uint8_t> RecordBytes(const Record& record) {
    std::vector<uint8_t> bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

std::vector<Field> E1Layout(uint32_t nLineCode, uint32_t nFrameFormat, uint32_t bEqualizer) {
    return {{0, 4, nLineCode},  {4, 4, nLineCode}, {8, 4, nFrameFormat}, {12, 4, nFrameFormat},
            {16, 4, 0},         {20, 2, 0x1F03},   {22, 2, 0},           {24, 4, 0},
            {28, 4, 0},         {32, 4, 1},        {36, 4, 0},           {40, 4, 0},
            {44, 4, 0x000A150A}, {48, 4, 0},       {52, 4, bEqualizer}};
}

std::vector<Field> T1Layout(uint32_t nLineCode, uint32_t nFrameFormat, uint32_t bEqualizer) {
    return {{0, 4, 0},  {4, 4, nLineCode}, {8, 4, nLineCode}, {12, 4, nFrameFormat}, {16, 4, 1},
            {20, 4, 0}, {24, 4, 0},        {28, 4, 1},        {32, 4, 0},            {36, 4, 0},
            {40, 4, 0}, {44, 4, 0x000A150A}, {48, 4, 0},      {52, 4, bEqualizer},   {56, 4, 0}};
}

void ExpectSameBytes(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got, const std::string& what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i], got[i]) << what << " byte " << i;
    }
}

class LineConfig : public testing::Test {
protected:
    void TearDown() override { DemoSetDefaultOptions(&g_Options); }

    // Parses the switches as the program does (they are upper-cased in place, so they are copied).
    void Parse(const std::vector<std::string>& switches) {
        m_args = switches;
        m_args.insert(m_args.begin(), "VornBurstUsb");
        std::vector<char*> argv;
        for (std::string& arg : m_args) argv.push_back(arg.data());
        DemoParseCommandLine(&g_Options, static_cast<int>(argv.size()), argv.data());
    }

    std::vector<std::string> m_args;
};

TEST_F(LineConfig, BothRecordsMatchTheDriverLayoutForEachSwitchSet) {
    struct Case {
        std::vector<std::string> switches;
        uint32_t nE1Code, nE1Frame, nT1Code, nT1Frame, bEqualizer;
    } cases[] = {
        {{}, 1, 1, 1, 2, 0},
        {{"/TU"}, 1, 1, 1, 2, 0},
        {{"/TU", "/MT", "/FS", "/JA"}, 1, 1, 0, 0, 0},
        {{"/TU", "/MT", "/F9", "/JB", "/E"}, 1, 1, 1, 3, 1},
        {{"/TU", "/FN"}, 1, 1, 1, 8, 0},
        {{"/TU", "/F4"}, 1, 1, 1, 1, 0},
        {{"/TU", "/ME", "/GG", "/UA", "/E", "/A", "/2", "/YZ", "/H0x3E8", "/OH", "/DR", "/DT"}, 0, 2, 1, 2, 1},
        {{"/TU", "/GN", "/UH"}, 1, 3, 1, 2, 0},
        {{"/TU", "/GD"}, 1, 0, 1, 2, 0},
    };
    for (const Case& c : cases) {
        Parse(c.switches);
        std::string what;
        for (const std::string& s : c.switches) what += s + " ";
        // Start from garbage: every byte must be written, the reserved ones included.
        E1Config e1;
        T1Config t1;
        std::memset(&e1, 0xA5, sizeof(e1));
        std::memset(&t1, 0xA5, sizeof(t1));
        DemoInitLineConfig(&e1, &t1);
        ExpectSameBytes(ExpectedBytes(56, E1Layout(c.nE1Code, c.nE1Frame, c.bEqualizer)), RecordBytes(e1),
                        "E1 [" + what + "]");
        ExpectSameBytes(ExpectedBytes(60, T1Layout(c.nT1Code, c.nT1Frame, c.bEqualizer)), RecordBytes(t1),
                        "T1 [" + what + "]");
    }
}

TEST_F(LineConfig, TableCoversEveryByteOfBothRecords) {
    // Guards the expectations above: no byte of either record is left to the 0xEE filler.
    for (uint8_t b : ExpectedBytes(56, E1Layout(0, 0, 0))) EXPECT_NE(0xEE, b);
    for (uint8_t b : ExpectedBytes(60, T1Layout(0, 0, 0))) EXPECT_NE(0xEE, b);
}

}  // namespace
