// SPDX-License-Identifier: MIT
// The names of the files a run writes: the results files' path checks, their temporary files, and the
// check that no two of the log, the results files, their temporary files and a file named at a prompt
// are one file.
#pragma once
#include <string>

// True when pszPath can take a results file: a regular file that is not a link, or no file yet; its
// folder there and writable; neither it nor its temporary file the log file (pszLogPath). False for a
// missing or read-only folder, a directory, a device, a FIFO, a socket, a symbolic link or the log.
bool DemoResultsPathUsable(const char* pszPath, const char* pszLogPath);
// The temporary file's path for the path: "<path>.tmp", the name cut to fit 255 characters.
std::string DemoTempPathFor(const char* pszPath);
// True when the two paths name one file: the same path once made absolute and normal (letters of
// either case alike where file names are not case-sensitive), or, when both are there, one file under
// two names (a link, a hard link).
bool DemoSameFile(const char* pszPath, const char* pszOther);
// True when a file of the run (pszPath, or its temporary file when bHasTemp) and another (pszOther,
// and its temporary file when bOtherHasTemp) would be one file.
bool DemoFilesCollide(const char* pszPath, bool bHasTemp, const char* pszOther, bool bOtherHasTemp);
// True when pszPath is, or collides with, the log file or a results file of the run (or the temporary
// file of one): a file named at a prompt that must not be opened.
bool DemoIsFileOfTheRun(const char* pszPath);
