/*
 * Empties the file at a given path, creating it if absent, and syncs the result to disk.
 */
#include <cstdio>
#include <unistd.h>

#include "qlib_err.h"

int QLIBCErrorLogClear(const char *path)
{
    if (path == nullptr) {
        return 0;
    }
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        return 0;
    }
    fflush(file);
    fsync(fileno(file));
    return fclose(file);
}
