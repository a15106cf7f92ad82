// The files of a run never collide (the log, the results files, their temporary files, a file named
// at a prompt), every results file says "running" from the start, and it is written through the folder
// opened at the start, flushed before it replaces the old file.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/results_path.h"
#include "support/e2e.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <nlohmann/json.hpp>
#endif

namespace {

const std::string kResultsRefused = "Error: Invalid results file command line switch ";

// Two names of one file are refused at the switch check, with the results error line and status 1; two
// files that only look alike are taken.
TEST(ResultsNames, FilesOfTheRunThatWouldBeOneAreRefusedAtTheSwitchCheck) {
    const struct {
        std::vector<std::string> args;
        bool bRefused;
    } cases[] = {
        {{"/TU", "/Lrun.json.tmp", "/Rrun.json"}, true},   // the log is the results file's temporary file
        {{"/TU", "/Lx.log", "/R./x.log"}, true},           // one file, two spellings, none there yet
        {{"/TU", "/Rr.xml", "/Rr.xml.tmp"}, true},         // a JSON file named as the JUnit file's temporary
        {{"/TU", "/Rr.json", "/Rr.json.tmp.html"}, false},
        {{"/TU", "/Lrun.log", "/Rrun.log.json"}, false},
    };
    for (const auto& c : cases) {
        E2eOptions options;
        options.args = c.args;
        const E2eResult run = RunProgram(options);
        const std::string name = c.args[1] + " " + c.args[2];
        EXPECT_EQ(c.bRefused ? 1 : 0, run.nExitStatus) << name << run.out;
        EXPECT_EQ(c.bRefused, run.out.find(kResultsRefused) != std::string::npos) << name << run.out;
    }
}

// The log and the results files are the run's own: a recording or a send named after one of them (or the
// temporary file of one) is refused with the open's error line, and the log stays a log.
TEST(ResultsNames, PromptsRefuseTheLogAndTheResultsFiles) {
    for (const std::string name : {"VornBurstEx.log", "./VornBurstEx.log", "r.json", "r.json.tmp"}) {
        const E2eResult run = E2eRunKeys("R" + name + "\n-1\n" + "S" + name + "\n", "", {"/TU", "/Rr.json"});
        EXPECT_EQ(2u, CountOccurrences(run.out, "Error: Could not open file " + name + " \n")) << name << run.out;
        EXPECT_NE(std::string::npos, run.log.find("Log file is VornBurstEx.log\n")) << name;
    }
}

#ifndef _WIN32

// On POSIX file names are case-sensitive: a results file whose name differs from the log's only in case
// is a file of its own.
TEST(ResultsNames, NamesDifferingInCaseAreTwoFilesOnPosix) {
    E2eOptions options;
    options.args = {"/TU", "/Lrun.log", "/RRUN.LOG"};
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_EQ('{', ReadFileText(run.dir + "/RUN.LOG")[0]);
    EXPECT_NE(std::string::npos, ReadFileText(run.dir + "/run.log").find("Log file is run.log\n"));
}

// One file under two names (a hard link) is one file.
TEST(ResultsNames, AHardLinkIsTheSameFile) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/run.log", "log");
    ASSERT_EQ(0, link((dir + "/run.log").c_str(), (dir + "/hard.json").c_str()));
    EXPECT_TRUE(DemoSameFile((dir + "/hard.json").c_str(), (dir + "/run.log").c_str()));
    EXPECT_FALSE(DemoResultsPathUsable((dir + "/hard.json").c_str(), (dir + "/run.log").c_str()));
    EXPECT_TRUE(DemoFilesCollide((dir + "/r.json").c_str(), true, (dir + "/r.json.tmp").c_str(), false));
    EXPECT_FALSE(DemoFilesCollide((dir + "/r.json").c_str(), false, (dir + "/r.json.tmp").c_str(), false));
}

std::string Verdict(const std::string& path) {
    try {
        return nlohmann::json::parse(ReadFileText(path))["verdict"].get<std::string>();
    } catch (const std::exception& e) {
        return std::string("unreadable: ") + e.what();
    }
}

// Whether python3-junitparser reads the JUnit file as not passed: some case failed or erred. -1 without it.
int JunitparserSaysNotPassed(const std::string& path) {
    if (std::system("python3 -c 'import junitparser' >/dev/null 2>&1") != 0) return -1;
    const std::string command = "python3 -c 'import sys, junitparser\n"
                                "x = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                                "suites = [x] if isinstance(x, junitparser.TestSuite) else list(x)\n"
                                "sys.exit(0 if any(not c.is_passed for s in suites for c in s) else 3)' '" +
                                path + "'";
    return std::system(command.c_str()) == 0 ? 1 : 0;
}

// Old results that passed, then a run killed (kill -9) before its test began: every file names this run
// as running, and a CI system reads the JUnit file as not passed.
TEST(ResultsNames, AKillAtAnyMomentLeavesNoOlderVerdict) {
    const std::string dir = MakeTempDir();
    for (const char* pszName : {"r.json", "r.xml", "r.html"}) WriteFileText(dir + "/" + pszName, "{\"verdict\": \"pass\"}");
    E2eOptions options;
    options.args = {"/TU", "/X30", "/R" + dir + "/r.json", "/R" + dir + "/r.xml", "/R" + dir + "/r.html"};
    E2eProcess* pProcess = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pProcess, "Log file is VornBurstEx.log\n", 20000)) << CurrentOutput(pProcess);
    ASSERT_EQ(0, kill(ProcessId(pProcess), SIGKILL));
    FinishProgram(pProcess);
    EXPECT_EQ("running", Verdict(dir + "/r.json"));
    const std::string xml = ReadFileText(dir + "/r.xml");
    EXPECT_NE(std::string::npos, xml.find(".gamma\" name=\"run\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<error type=\"running\" message=\"run not finished: running since ")) << xml;
    EXPECT_NE(std::string::npos, xml.find(", 0 s of 30\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("tests=\"12\"")) << xml;
    const int nParser = JunitparserSaysNotPassed(dir + "/r.xml");
    if (nParser >= 0) {
        EXPECT_EQ(1, nParser) << xml;
    }
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        const std::string lint = "xmllint --noout --schema '" VORN_E2E_DIR "/junit-jenkins.xsd' '" + dir + "/r.xml' 2>/dev/null";
        EXPECT_EQ(0, std::system(lint.c_str())) << xml;
    }
    EXPECT_NE(std::string::npos, ReadFileText(dir + "/r.html").find("id=\"unfinished\">not finished</p>"));
}

// The results folder swapped for a link while the run runs: the files still go to the folder that was
// opened at the start, never where the link points.
TEST(ResultsNames, WritesGoToTheFolderOpenedAtTheStart) {
    const std::string dir = MakeTempDir();
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir + "/elsewhere").c_str(), 0700));
    E2eOptions options;
    options.args = {"/TU", "/X3", "/R" + dir + "/sub/r.json"};
    options.nTimeoutMs = 60000;
    E2eProcess* pProcess = StartProgram(options);
    ASSERT_TRUE(WaitForOutput(pProcess, "Unattended test running\n", 20000)) << CurrentOutput(pProcess);
    ASSERT_EQ(0, rename((dir + "/sub").c_str(), (dir + "/sub.old").c_str()));
    ASSERT_EQ(0, symlink("elsewhere", (dir + "/sub").c_str()));
    ASSERT_TRUE(WaitForOutput(pProcess, "Verdict: PASS\n", 40000)) << CurrentOutput(pProcess);
    const E2eResult run = FinishProgram(pProcess);
    EXPECT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_EQ("pass", Verdict(dir + "/sub.old/r.json"));
    EXPECT_EQ("", ReadFileText(dir + "/elsewhere/r.json"));
}

#ifdef VORN_FAIL_FSYNC_PATH
// A flush that fails: the results file is not replaced (the old one stays whole, no temporary file is
// left) and the program says so and ends with status 1. A write that skipped the flush would replace it.
TEST(ResultsNames, AFailedFlushLeavesTheOldFileAndSaysSo) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/r.json", "old");
    E2eOptions options;
    options.args = {"/TU", "/R" + dir + "/r.json"};
    options.env = {"LD_PRELOAD=" VORN_FAIL_FSYNC_PATH, "VORN_TEST_FAIL_FSYNC=1"};
    const E2eResult run = RunProgram(options);
    EXPECT_EQ(1, run.nExitStatus) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Error: Could not write results file " + dir + "/r.json\n")) << run.out;
    EXPECT_EQ("old", ReadFileText(dir + "/r.json"));
    EXPECT_EQ("", ReadFileText(dir + "/r.json.tmp"));
}
#endif

#endif

}  // namespace
