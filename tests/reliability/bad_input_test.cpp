// Bad input end to end: every key code at the command loop, and over-long, non-numeric and binary
// answers at every prompt of the program.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "support/e2e.h"

namespace {

const std::string kUnknown = "Unknown command. Press '?' for help, 'q' to quit\n";

// The echo of one key at the command loop; Enter prints an empty line only.
std::string Echo(int nCode) {
    char szEcho[40];
    if (nCode >= 0x20 && nCode <= 0x7F) {
        std::snprintf(szEcho, sizeof(szEcho), "Key '%c' pressed\n", static_cast<char>(nCode));
    } else {
        // Codes from 0x80 are negative as a signed character: eight digits.
        std::snprintf(szEcho, sizeof(szEcho), "Key 0x%02X pressed\n",
                      static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(nCode))));
    }
    return szEcho;
}

// Checks that the texts appear in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& wanted, const char* pszWhere) {
    size_t nPos = 0;
    for (const std::string& want : wanted) {
        const size_t nFound = text.find(want, nPos);
        ASSERT_NE(std::string::npos, nFound) << pszWhere << ": missing or out of order: " << want;
        nPos = nFound + want.size();
    }
}

std::string AsScript(const std::vector<int>& codes) {
    std::string script;
    char szKey[8];
    for (int nCode : codes) {
        std::snprintf(szKey, sizeof(szKey), "\\x%02X", static_cast<unsigned int>(nCode));
        script += szKey;
    }
    return script;
}

std::string AsBytes(const std::vector<int>& codes) {
    std::string bytes;
    for (int nCode : codes) bytes += static_cast<char>(nCode);
    return bytes;
}

std::vector<int> Codes(const std::string& keys) {
    std::vector<int> codes;
    for (char c : keys) codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

}  // namespace

TEST(BadInput, EveryKeyCodeAtTheCommandLoopGetsItsEchoAndUnboundKeysTheUnknownReply) {
#ifdef _WIN32
    GTEST_SKIP() << "not yet run under Wine: raw control bytes on a pipe and over-long Windows paths";
#endif
    // What the keys that prompt are given, in code order: P starts the sender, so S then only reports
    // it running; I and i address the quad device through active Li 7 (set by key 7), which was never
    // opened, so their ERROR's question gets n.
    const std::map<int, std::string> answers = {
        {'I', "\r\rn"}, {'J', "\r\r"}, {'K', "\r\r"}, {'M', "\r\r"}, {'N', "\r"}, {'P', "\r"}, {'R', "\r"},
        {'B', "\r"},    {'b', "\r"},   {'i', "\rn"},  {'j', "\r"},   {'k', "\r"}, {'m', "\r"}, {'p', "0"},
        {'~', "\r"}, {'x', "\r"},
    };
    const std::set<int> bound = {'?', 'h', 'H', 'q', 'Q', '0', '1', '2', '3', '4', '5', '6', '7', 'a', 'r', 'R',
                                 'v', 's', 'S', 'P', 'L', 'V', '}', 'g', 'G', 'u', 'U', 't', 'z', 'Z', 'i', 'I',
                                 'j', 'J', 'k', 'K', 'm', 'M', 'l', 'f', 'F', 'p', 'N', 'e', 'd', 'T', '+', '-',
                                 'b', 'B', 'C', '~', 'W', 'w', 'x', 'X', 'c', 'y', 'Y'};
    // Every code in order, the two quit keys last ('Q' has a run of its own).
    for (bool bScripted : {true, false}) {
        std::vector<int> keys;
        std::vector<std::string> echoes;
        size_t nUnknown = 0;
        for (int nCode = 0; nCode <= 0xFF; ++nCode) {
            if (nCode == 'q' || nCode == 'Q') continue;
            keys.push_back(nCode);
            const auto answer = answers.find(nCode);
            if (answer != answers.end()) {
                for (int nAnswer : Codes(answer->second)) keys.push_back(nAnswer);
            }
            // On standard input a line feed is Enter as well.
            const bool bEnter = nCode == 13 || (!bScripted && nCode == 10);
            if (!bEnter) echoes.push_back(Echo(nCode));
            if (!bEnter && bound.count(nCode) == 0) ++nUnknown;
        }
        keys.push_back('q');
        echoes.push_back(Echo('q'));
        E2eOptions options;
        options.args = {"/TU"};
        if (bScripted) {
            options.args.push_back("/Z" + AsScript(keys));
        } else {
            options.stdinText = AsBytes(keys);
        }
        const E2eResult run = RunProgram(options);
        const char* pszWay = bScripted ? "script" : "standard input";
        SCOPED_TRACE(pszWay);
        EXPECT_EQ(0, run.nExitStatus) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
        ExpectNoSanitizerReport(run);
        ExpectInOrder(run.out, echoes, "console");
        ExpectInOrder(run.log, echoes, "log");
        EXPECT_EQ(nUnknown, CountOccurrences(run.out, kUnknown));
        // The texts of the keys that prompted.
        for (const char* pszText :
             {"Burst Sender[0] already running.\n", "File name not entered. Operation aborted\n",
              "ERROR(0X80000001 [0.0]) Invalid handle \n", "Board does not support TSS device\nDone.\n",
              "Loop count is 0 \n", "Setting Loopback mode (0) on Li #7 \n", "Brd Address 0x0 = 00000000\n",
              "Li7 Address 0x0 = 00\n", "\nExiting...\n"}) {
            EXPECT_NE(std::string::npos, run.out.find(pszText)) << pszText;
        }
        EXPECT_EQ(2u, CountOccurrences(run.out, "Do you want to exit (Y/N) "));
    }
    E2eOptions quit;
    quit.args = {"/TU", "/ZQ"};
    const E2eResult run = RunProgram(quit);
    EXPECT_EQ(0, run.nExitStatus);
    EXPECT_NE(std::string::npos, run.out.find("Key 'Q' pressed\nDisable g_hPhysDevs.hBurst\n\nExiting...\n"));
}

TEST(BadInput, OverLongNonNumericAndBinaryAnswersAtEveryPrompt) {
#ifdef _WIN32
    GTEST_SKIP() << "not yet run under Wine: raw control bytes on a pipe and over-long Windows paths";
#endif
    const std::string sendFile = MakeTempDir() + "/send.bin";
    WriteFileText(sendFile, std::string(1000, 'x'));
    const std::string longName(300, 'n');   // beyond the 260 of a file name (and the system's own limit)
    const std::string binary = "\x01\x1b\x80\xfe\xff";   // control keys are dropped, high bytes kept
    E2eOptions options;
    options.args = {"/TU",
                    // S: an over-long name; a name with binary bytes; then a looped file in one timeslot
                    // with an over-long Li and a binary TS: the index stays in its type's range and
                    // nothing is placed outside the buffer.
                    "/ZS" + longName + "\\rS\\x01\\x1b\\x80\\xfe\\xffx\\reLS" + sendFile +
                        "\\rn123456789012345678901234567890\\r\\x01\\x1b\\x80\\xfe\\xff\\r"};
    E2eProcess* pProcess = StartProgram(options);
    EXPECT_TRUE(WaitForOutput(pProcess, "DemoBurstSender[0]: byteCount (0) != cbSingleTsBuf (128)\n", 20000));
    // R: an over-long name; then a real file with an over-long negative timeslot, verbose until a
    // buffer has been recorded.
    SendKeys(pProcess, "aR" + longName + "\rvRrecv.bin\r-99999999999999999999\r");
    EXPECT_TRUE(WaitForOutput(pProcess, "BurstReceiver[0][0] (len=32768)", 20000));
    SendKeys(pProcess,
             "av"
             // P: an over-long hex value (beyond 32 bits: 0xFFFFFFFF), binary (no number: 0).
             "P0x123456789abcdef0123\raP" + binary + "\ra"
             // N: an over-long number the board refuses (ERROR, the question answered with a binary
             // key), then binary (0, refused too, answered with code 0).
             "N1600000000000000000000\r\xffN" + binary + "\r" + std::string(1, '\0') +
             // b, B: over-long, binary. ~: text, an over-long negative number (returns at once).
             "b70000000000000000000\rB" + binary + "\r~abcdefghijklmnopqrstuvwxyz\r~-99999999999999999999\r"
             // C: no TSS, no prompt.
             "C"
             // Registers: over-long addresses beyond every register (ERROR, question answered n),
             // binary, over-long values.
             "i0x1234567890abcdef\rnI" + binary + "\r" + binary + "\r"
             "j99999999999999999999\rnJ\r0xfffffffffffffffffff\r"
             "k" + binary + "\rK" + longName + "\r\r"
             "m-99999999999999999999\rnM\r-1\r"
             // p: binary keys.
             "p\xffp" + std::string(1, '\0') +
             // The exit question: binary and over-long answers go on (only y or Y exits).
             "i0xffffffff\r" + std::string(1, '\0') + "i0xffffffff\r\xfei0xffffffff\rno");
    const E2eResult run = FinishProgram(pProcess);
    EXPECT_EQ(0, run.nExitStatus);
    ExpectNoSanitizerReport(run);
    const std::string refused = "Answer longer than 259 characters refused. Operation aborted\n";
    const std::vector<std::string> wanted = {
        refused,
        "Error: Could not open file \x80\xfe\xffx \n",
        "Sending from Li2147483647 TS0 (which is index 2147483647 in the 256-byte frame)\n",
        "DemoBurstSender[0]: byteCount (0) != cbSingleTsBuf (128)\n",
        "mBurstSender[0]: Closing file\n",
        refused,
        "BurstReceiver[0]. Please enter single TS[0-255] to receive to file (-1=All) [-1]: ",
        "DemoBurstReceiver[0]: Closing file\n",
        "Enter queue notification value (1-32) [currently 16]: ",
        "ERROR(0X80000002 [0.0]) Invalid parameter \n",
        "Do you want to exit (Y/N) ",
        "New queue notification value is 16\n",
        "Enter queue notification value (1-32) [currently 16]: ",
        "ERROR(0X80000002 [0.0]) Invalid parameter \n",
        "New queue notification value is 16\n",
        "Board does not support TSS device\nDone.\n",
        "hOctalLi0 Address 0xFFFFFFFF = 00\n",
        "Wrote 00 to hOctalLi0 Address 0x0\n",
        "Brd Address 0xFFFFFFFF = 0000\n",
        "Wrote FFFF to Brd Address 0x0\n",
        "Li0 Address 0x0 = 00\n",
        "Write to an 8-bit register in Li0 \nWhich Address (0x0): ",   // the echoed answer is on the console only
        refused,
        "Brd Address 0xFFFFFFFF = 00000000\n",
        "Wrote FFFFFFFF to Brd Address 0x0\n",
        "Invalid entry. Turning Loop off (ZEM_T1E1_LOOPS_OFF)\n",
        "Invalid entry. Turning Loop off (ZEM_T1E1_LOOPS_OFF)\n",
        "hOctalLi0 Address 0xFFFFFFFF = 00\n",
        "hOctalLi0 Address 0xFFFFFFFF = 00\n",
        "hOctalLi0 Address 0xFFFFFFFF = 00\n",
        "\nExiting...\n",
    };
    ExpectInOrder(run.out, wanted, "console");
    ExpectInOrder(run.log, wanted, "log");
    // The console-only prompts and answers of b, B and ~.
    for (const char* pszText : {"Loop count is 65535 \n", "Loop count is 0 \n", "Sleeping 0 milliseconds\n",
                                "Sleeping -2147483648 milliseconds\n"}) {
        EXPECT_NE(std::string::npos, run.out.find(pszText)) << pszText;
        EXPECT_EQ(std::string::npos, run.log.find(pszText)) << pszText;
    }
    // A long number is read whole (beyond 32 bits it clamps); an answer beyond 259 characters is refused
    // whole, never cut into another name or number.
    EXPECT_NE(std::string::npos, run.out.find("Which Address (0x0): 0x1234567890abcdef\n"));
    EXPECT_EQ(std::string::npos, run.out.find("Could not open file nnn"));
    EXPECT_EQ(std::string::npos, run.out.find("Wrote 00 to Li0"));
    // A fixed value beyond 32 bits is sent as 0xFFFFFFFF; binary is no number and sends 0.
    EXPECT_EQ(2u, CountOccurrences(run.out, "BurstSender[0]. Continously send static values\n"));
}
