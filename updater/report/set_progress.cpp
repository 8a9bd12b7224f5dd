/*
 * Formats and writes the progress line, whose trailing spaces cover a longer earlier value.
 */
#include <cstdio>

#include "updt_report.h"

int UPDTSetProgress(char letter, int value)
{
    char line[20];
    snprintf(line, sizeof line, "%c:%d:      ", letter, value);
    return UPDTWriteLockedLine(UPDT_PROGRESS_FILE, line, 1);
}
