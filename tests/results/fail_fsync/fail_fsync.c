/* A flush that fails, for the test that proves the results write flushes before it renames: loaded
   into the program with LD_PRELOAD, fsync of a file (not of a folder) fails with EIO once the variable
   VORN_TEST_FAIL_FSYNC is set. Test-only; the program never links it. */
/* SPDX-License-Identifier: MIT */
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

int fsync(int nFd) {
    struct stat info;
    if (getenv("VORN_TEST_FAIL_FSYNC") != NULL && fstat(nFd, &info) == 0 && S_ISREG(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return 0;
}
