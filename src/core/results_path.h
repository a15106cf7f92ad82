// SPDX-License-Identifier: MIT
// The checks of a results file's path, made when the switches are read.
#pragma once

// True when pszPath can take a results file: a regular file that is not a link, or no file yet; its
// folder there and writable; not the log file (pszLogPath). False for a missing or read-only folder, a
// directory, a device, a FIFO, a socket, a symbolic link or the log file's own path.
bool DemoResultsPathUsable(const char* pszPath, const char* pszLogPath);
