// SPDX-License-Identifier: MIT
// Profiles: "@<file>" arguments read as switches, one a line; their errors; a run from one.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/profile.h"
#include "support/e2e.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif

namespace {

// The pointers lead into the strings of args, which is taken by value so that they are writable
// and live until the call returns. The vector of pointers must not outlive it. No null pointer
// closes the list, so the callee has to go by the count.
std::vector<std::string> Expand(std::vector<std::string> args, ProfileProblem* pProblem) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return DemoExpandProfiles(static_cast<int>(argv.size()), argv.data(), pProblem);
}

}  // namespace

// Blanks and a carriage return are cut from both ends of a line, but those inside it stay: "/Lmy
// log.log" is one argument and needs no quotes. A '#' begins a comment only as the first character
// that is not blank, so "/Rrun#1.json" is kept whole. The switches on both sides of the profile
// show that its lines take its exact place.
TEST(Profile, LinesBecomeArgumentsInPlaceWithoutCommentsOrBlankLines) {
    const std::string dir = MakeTempDir();
    const struct {
        const char* pszName;
        std::string text;
        std::vector<std::string> want;   // after "prog", "/Q"; "/B1" follows
    } kCases[] = {
        {"plain", "/TU\n/X2\n/Rr.json\n", {"/TU", "/X2", "/Rr.json"}},
        {"comments and blanks", "# station 4\n\n   \n/TU\n  # indented\n", {"/TU"}},
        {"CRLF and no last line end", "/TU\r\n\t/X2 \r\n/Lmy log.log", {"/TU", "/X2", "/Lmy log.log"}},
        {"empty", "", {}},
        {"hash inside a switch", "/Rrun#1.json\n", {"/Rrun#1.json"}},
    };
    for (const auto& c : kCases) {
        const std::string path = dir + "/p.opts";
        WriteFileText(path, c.text);
        ProfileProblem problem;
        const std::vector<std::string> args = Expand({"prog", "/Q", "@" + path, "/B1"}, &problem);
        EXPECT_EQ(ProfileError::kNone, problem.error) << c.pszName;
        std::vector<std::string> want = {"prog", "/Q"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        want.push_back("/B1");
        EXPECT_EQ(want, args) << c.pszName;
    }
}

TEST(Profile, NestedProfileAndUnreadableFileAreRefusedWithFileAndLine) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/outer.opts", "/TU\n# @not.opts is a comment\n  @inner.opts\n");
    ProfileProblem problem;
    Expand({"prog", "@" + dir + "/outer.opts"}, &problem);
    EXPECT_EQ(ProfileError::kNested, problem.error);
    EXPECT_EQ(dir + "/outer.opts", problem.file);
    EXPECT_EQ(3, problem.nLine);
    EXPECT_EQ("@inner.opts", problem.nested);
    // A file that is not there, a folder, and a bare "@" with no name. A folder can often be
    // opened for reading on POSIX and fails only at the read, so a check of the open alone would
    // take it for an empty profile. The problem still holds the nested error from above, which
    // each call has to overwrite.
    for (const std::string& missing : {dir + "/none.opts", dir, std::string()}) {
        Expand({"prog", "/TU", "@" + missing}, &problem);
        EXPECT_EQ(ProfileError::kUnreadable, problem.error) << missing;
        EXPECT_EQ(missing, problem.file);
    }
}

TEST(ProfileE2e, RunsTheTestTheProfileNamesAndTheResultsShowTheExpandedList) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/line.opts", "# station profile\n/TU\n/X2\n\n/Rr.json\n");
    E2eOptions options;
    options.args = {"@" + dir + "/line.opts", "/Q"};
    options.nTimeoutMs = 60000;
    const E2eResult run = RunProgram(options);
    ExpectNoSanitizerReport(run);
    ASSERT_EQ(0, run.nExitStatus) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Unattended test")) << run.out;
#ifndef _WIN32
    // "/Rr.json" is a relative name, so the results land in the folder of the run and not beside
    // the profile.
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(run.dir + "/r.json"));
    // The options are the expanded list: the three lines of the profile stand where "@" stood,
    // before "/Q", and the argument itself is gone. The parentheses around the vector keep the
    // commas in its braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"/TU", "/X2", "/Rr.json", "/Q"}), json["options"].get<std::vector<std::string>>());
    EXPECT_EQ("pass", json["verdict"]);
#endif
}

TEST(ProfileE2e, ErrorsNameTheFileAndLineAndEndWithStatusOne) {
    const std::string dir = MakeTempDir();
    WriteFileText(dir + "/nested.opts", "/TU\n@other.opts\n");
    WriteFileText(dir + "/bad.opts", "/TU\n\n/MX\n");
    const struct {
        std::string arg;
        std::string line;
    } kCases[] = {
        {"@" + dir + "/none.opts", "Error: Could not read profile " + dir + "/none.opts\n"},
        {"@" + dir + "/nested.opts",
         "Error: Profile " + dir + "/nested.opts line 2: a profile cannot name another profile (@other.opts)\n"},
        {"@" + dir + "/bad.opts",
         "Error: Invalid Li Mode (E1/T1) command line switch /MX\nError: The switch is from profile " + dir +
             "/bad.opts line 3\n\nCommand line switches:\n"},
    };
    for (const auto& c : kCases) {
        E2eOptions options;
        options.args = {c.arg};
        const E2eResult run = RunProgram(options);
        EXPECT_EQ(1, run.nExitStatus) << c.arg << run.out;
        EXPECT_NE(std::string::npos, run.out.find(c.line)) << c.arg << "\n" << run.out;
        EXPECT_NE(std::string::npos, run.out.find("\nCommand line switches:\n")) << run.out;
    }
}
