// Profiles: an "@<file>" argument stands for the switches the file holds, one a line.
// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

// What reading the arguments' profiles found wrong; kNone when every profile was read.
enum class ProfileError { kNone, kUnreadable, kNested };
struct ProfileProblem {
    ProfileError error = ProfileError::kNone;
    std::string file;      // the profile that could not be read, or the one holding the nested "@"
    int nLine = 0;         // kNested: its line
    std::string nested;    // kNested: the line's text
};

// The arguments with each "@<file>" replaced by the file's lines in order: blanks around a line are
// dropped, blank lines and lines whose first character is '#' are skipped, every other line is one
// argument as it stands (blanks inside kept). A line of a profile that begins with '@' is refused.
// argv[0] is kept. Never ends the process.
std::vector<std::string> DemoExpandProfiles(int argc, char** argv, ProfileProblem* pProblem);
// Replaces the arguments by their expansion, kept for the rest of the run (the /Z script points into
// it); leaves them as they are when no argument names a profile. False, with the problem, when a
// profile cannot be read or nests another. Called on the console thread at start-up, before the
// switches are read.
bool DemoUseProfiles(int* pArgc, char*** pArgv, ProfileProblem* pProblem);
// Where an argument of the expanded list came from: "" for the command line itself, else the profile,
// its line in *pnLine.
std::string DemoProfileOrigin(const char* pszArg, int* pnLine);
