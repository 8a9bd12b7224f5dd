/*
 * Gives the current user's name from USERNAME or, when that is unset, from the account of the
 * effective uid, and turns root into SYSTEM. The result lies in one static buffer, so the next
 * call overwrites it, and a name longer than 255 bytes is cut.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kest_user.h"

namespace {

char currentName[256];

}  // namespace

const char *KESTUserCurrentNameGet(void)
{
    memset(currentName, 0, sizeof currentName);
    const char *name = getenv("USERNAME");
    KESTUSER *user = nullptr;
    if (name == nullptr && KESTUserGetByUid(geteuid(), &user) == 0) {
        name = user->szName;
    }
    if (name != nullptr) {
        snprintf(currentName, sizeof currentName, "%s", name);
    }
    // name may point into this record, so it is freed only after the copy.
    KESTUserFree(user);
    if (strcmp(currentName, "root") == 0) {
        snprintf(currentName, sizeof currentName, "SYSTEM");
    }
    return currentName;
}
