// Profiles: the switches a production line runs on every station, kept in one file.
// SPDX-License-Identifier: MIT
#include "core/profile.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include "core/file_open.h"

namespace {

struct ArgumentOrigin {
    std::string file;   // "" for the command line
    int nLine;
};

// Written once at start-up on the console thread, before any other thread runs; read-only afterwards.
std::vector<std::unique_ptr<char[]>> s_arguments;
std::vector<char*> s_argv;
std::vector<ArgumentOrigin> s_origins;

std::string DemoTrimmed(const std::string& line) {
    const char* const kBlanks = " \t\r\n";
    const size_t nFirst = line.find_first_not_of(kBlanks);
    if (nFirst == std::string::npos) return std::string();
    return line.substr(nFirst, line.find_last_not_of(kBlanks) - nFirst + 1);
}

// Reads one profile's lines into the arguments; false (and the problem) when it cannot be read or nests.
bool DemoReadProfile(const std::string& file, std::vector<std::string>* pArgs, std::vector<ArgumentOrigin>* pOrigins,
                     ProfileProblem* pProblem) {
    std::FILE* pFile = file.empty() ? nullptr : DemoOpenFile(file.c_str(), "r");
    if (pFile == nullptr) {
        pProblem->error = ProfileError::kUnreadable;
        pProblem->file = file;
        return false;
    }
    std::string line;
    int nLine = 0;
    bool bDone = true;
    for (int c = std::fgetc(pFile);; c = std::fgetc(pFile)) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (c == EOF && line.empty()) break;
        ++nLine;
        const std::string arg = DemoTrimmed(line);
        line.clear();
        if (!arg.empty() && arg[0] == '@') {
            *pProblem = {ProfileError::kNested, file, nLine, arg};
            bDone = false;
            break;
        }
        if (!arg.empty() && arg[0] != '#') {
            pArgs->push_back(arg);
            pOrigins->push_back({file, nLine});
        }
        if (c == EOF) break;
    }
    if (std::ferror(pFile) != 0 && bDone) {
        pProblem->error = ProfileError::kUnreadable;
        pProblem->file = file;
        bDone = false;
    }
    std::fclose(pFile);
    return bDone;
}

std::vector<std::string> DemoExpand(int argc, char** argv, std::vector<ArgumentOrigin>* pOrigins,
                                    ProfileProblem* pProblem) {
    std::vector<std::string> args;
    *pProblem = ProfileProblem{};
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && argv[i][0] == '@') {
            if (!DemoReadProfile(argv[i] + 1, &args, pOrigins, pProblem)) return args;
            continue;
        }
        args.emplace_back(argv[i]);
        pOrigins->push_back({std::string(), 0});
    }
    return args;
}

}  // namespace

std::vector<std::string> DemoExpandProfiles(int argc, char** argv, ProfileProblem* pProblem) {
    std::vector<ArgumentOrigin> origins;
    return DemoExpand(argc, argv, &origins, pProblem);
}

bool DemoUseProfiles(int* pArgc, char*** pArgv, ProfileProblem* pProblem) {
    *pProblem = ProfileProblem{};
    bool bAny = false;
    for (int i = 1; i < *pArgc; ++i) bAny = bAny || (*pArgv)[i][0] == '@';
    if (!bAny) return true;
    std::vector<ArgumentOrigin> origins;
    const std::vector<std::string> args = DemoExpand(*pArgc, *pArgv, &origins, pProblem);
    if (pProblem->error != ProfileError::kNone) return false;
    for (const std::string& arg : args) {
        s_arguments.emplace_back(new char[arg.size() + 1]);
        std::memcpy(s_arguments.back().get(), arg.c_str(), arg.size() + 1);
        s_argv.push_back(s_arguments.back().get());
    }
    s_argv.push_back(nullptr);
    s_origins = origins;
    *pArgc = static_cast<int>(args.size());
    *pArgv = s_argv.data();
    return true;
}

std::string DemoProfileOrigin(const char* pszArg, int* pnLine) {
    for (size_t i = 0; i < s_arguments.size() && i < s_origins.size(); ++i) {
        if (s_arguments[i].get() != pszArg) continue;
        *pnLine = s_origins[i].nLine;
        return s_origins[i].file;
    }
    *pnLine = 0;
    return std::string();
}
