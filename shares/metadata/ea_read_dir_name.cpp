/*
 * Steps through an open folder, skipping "." and ".."; the name returned sits in one static buffer
 * that the next name found overwrites, whichever folder it is from.
 */
#include <cstring>
#include <dirent.h>

#include "kest_ea_copy.h"

const char *EAReadDirName(DIR *pDir)
{
    static char name[256];
    if (pDir == nullptr) {
        return nullptr;
    }
    while (struct dirent *entry = readdir(pDir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            strncpy(name, entry->d_name, sizeof name - 1);
            name[sizeof name - 1] = '\0';
            return name;
        }
    }
    return nullptr;
}
