// SPDX-License-Identifier: MIT
// The results file on the disk: the checks of its path, the temporary file beside it, its JSON texts.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "core/results_path.h"
#include "support/e2e.h"
#include "results/results_file.h"
#include "results/results_json.h"
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

TEST(ResultsJson, TextThatIsNotUtf8BecomesTheCharacterOfEachByte) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"caf\xE9", "\"caf\\u00e9\""},                     // Latin-1
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},  // UTF-8 kept
        {"\xC0\xAF", "\"\\u00c0\\u00af\""},                 // an overlong '/'
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},      // a surrogate
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},   // above U+10FFFF
        {"x\xE2\x82", "\"x\\u00e2\\u0082\""},               // cut at the end
        {"\x01\"\\\x7F", "\"\\u0001\\\"\\\\\x7F\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.json, DemoJsonString(c.text)) << c.text;
}

#ifndef _WIN32

// Every kind of path the results file must not take is refused; a new or a regular file in a writable
// folder is taken.
TEST(ResultsPath, RefusesWhatCannotOrMustNotBeReplaced) {
    const std::string dir = MakeTempDir();
    const std::string log = dir + "/run.log";
    WriteFileText(log, "log");
    WriteFileText(dir + "/old.json", "{}");
    ASSERT_EQ(0, mkfifo((dir + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    ASSERT_EQ(0, symlink("old.json", (dir + "/link.json").c_str()));
    ASSERT_EQ(0, symlink("sub", (dir + "/linkdir").c_str()));
    const int nSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir + "/sock";
    const bool bSocket = socketPath.size() < sizeof(address.sun_path);
    if (bSocket) {
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(0, bind(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
    }
    const struct {
        std::string path;
        bool bUsable;
    } cases[] = {
        {dir + "/new.json", true},          {dir + "/old.json", true},
        {dir + "/sub/new.json", true},      {dir + "/linkdir/new.json", true},
        {dir + "/none/new.json", false},    {dir + "/sub", false},
        {dir + "/fifo", false},             {"/dev/null", false},
        {dir + "/link.json", false},        {log, false},
        {dir + "/sub/../run.log", false},   {dir + "/old.json/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bUsable, DemoResultsPathUsable(c.path.c_str(), log.c_str())) << c.path;
    if (bSocket) {
        EXPECT_FALSE(DemoResultsPathUsable(socketPath.c_str(), log.c_str()));
    }
    close(nSocket);
    // A folder that cannot be written: only a user without the power to write anywhere sees it refused.
    ASSERT_EQ(0, chmod((dir + "/sub").c_str(), 0500));
    if (geteuid() != 0) {
        EXPECT_FALSE(DemoResultsPathUsable((dir + "/sub/new.json").c_str(), log.c_str()));
    }
    chmod((dir + "/sub").c_str(), 0700);
}

// The temporary file is made anew: a link planted under its name is not followed, something that is
// not a regular file is left alone, a stale file of ours is replaced.
TEST(ResultsFile, TemporaryFileIsNeverFollowedAndOnlyOursReplaced) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/r.json";
    WriteFileText(dir + "/target", "precious");
    ASSERT_EQ(0, symlink("target", (path + ".tmp").c_str()));
    EXPECT_FALSE(DemoWriteWholeFile(path.c_str(), "new"));
    EXPECT_EQ("precious", ReadFileText(dir + "/target"));
    EXPECT_EQ("", ReadFileText(path));
    unlink((path + ".tmp").c_str());
    ASSERT_EQ(0, mkfifo((path + ".tmp").c_str(), 0600));
    EXPECT_FALSE(DemoWriteWholeFile(path.c_str(), "new"));
    unlink((path + ".tmp").c_str());
    WriteFileText(path + ".tmp", "stale");
    EXPECT_TRUE(DemoWriteWholeFile(path.c_str(), "new"));
    EXPECT_EQ("new", ReadFileText(path));
    struct stat info {};
    EXPECT_NE(0, lstat((path + ".tmp").c_str(), &info));
}

// Names of 252 to 255 characters keep a temporary name that fits.
TEST(ResultsFile, LongestNamesGetATemporaryNameThatFits) {
    const std::string dir = MakeTempDir();
    for (const size_t nLength : {251u, 252u, 255u}) {
        const std::string path = dir + "/" + std::string(nLength, 'r');
        EXPECT_TRUE(DemoWriteWholeFile(path.c_str(), "x")) << nLength;
        EXPECT_EQ("x", ReadFileText(path)) << nLength;
        const std::string temp = DemoTempPathFor(path.c_str());
        EXPECT_EQ(std::min<size_t>(255u, nLength + 4), temp.size() - dir.size() - 1) << temp;
    }
}

#endif

}  // namespace
