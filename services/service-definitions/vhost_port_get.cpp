/*
 * Collects the numbers of the lines that start with Listen, in file order, and returns how many it
 * stored. A file that cannot be opened counts as having no ports, while a failed trim or too many
 * ports gives -1.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_port_conflict.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"

int KESTVHostPortGet(const char *szPath, int *pPorts, int max)
{
    if (szPath == nullptr || pPorts == nullptr || max < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *file = fopen(szPath, "re");
    if (file == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to open [%s] file. errno=%d/%m", szPath, errno);
        return 0;
    }
    int count = 0;
    char *line = nullptr;
    size_t size = 0;
    while (count >= 0 && getline(&line, &size, file) >= 0) {
        if (QLIBCStrTrimSpace(line, nullptr) < 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d QLIBCStrTrimSpace() failed! szInput[%s], errno=[0x%04X]",
                     line, QLIBCErrGet());
            count = -1;
            break;
        }
        if (strncmp(line, "Listen", 6) != 0) {
            continue;
        }
        // A tab is looked for only when the line has no blank: "Listen 80" is cut before the 80
        // either way.
        const char *value = strrchr(line, ' ');
        if (value == nullptr) {
            value = strrchr(line, '\t');
        }
        if (value == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d The line format is wrong!! szLine=%s.", line);
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to parse value in the virtual host file [%s], szBuf=[%s]",
                     szPath, line);
            continue;
        }
        // Tested before the store, so a max of 0 accepts only a file without ports. Ports stored
        // earlier stay in pPorts when this fails.
        if (count >= max) {
            QLIB_LOG(LOG_ERR, "%s:%d The number of virtual host port is greater than %d!!", max);
            count = -1;
            break;
        }
        pPorts[count++] = atoi(value + 1);
    }
    // getline reuses and grows this one buffer, so it is freed once, after the loop.
    free(line);
    fclose(file);
    return count;
}
