/*
 * Appends a text file to the caller's list line by line, newlines kept.
 */
#include <cstdio>

#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileReadLines(const char *szFile, QLIBSZLIST **ppList)
{
    if (szFile == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *in = kest::core::FopenToRead(szFile);
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // Callers expect pieces of at most 1023 bytes: a longer line spans items.
    char piece[1024];
    int result = 0;
    // A line of 1500 bytes, newline included, becomes items of 1023 and 477.
    while (result == 0 && fgets(piece, sizeof piece, in) != nullptr) {
        if (QLIBCSzListPush(ppList, piece) < 0) {
            result = -1;
        }
    }
    // fgets gives null at the end and on a failed read alike; ferror tells them apart.
    if (result == 0 && ferror(in)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        result = -1;
    }
    fclose(in);
    return result;
}
