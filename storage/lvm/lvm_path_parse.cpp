/*
 * Takes a path of the form "/dev/vg<number>", with or without "/<volume>", apart into the group's
 * number, name and path and the volume's name. The whole path is judged first, so a refused one
 * leaves pInfo untouched.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTLvmPathParse(const char *szPath, LVM_PATH_INFO *pInfo)
{
    if (szPath == nullptr || pInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    static const char kPrefix[] = "/dev/vg";
    // A shorter path ends before the prefix does: nothing after it is read.
    bool ok = strncmp(szPath, kPrefix, strlen(kPrefix)) == 0;
    const char *digits = ok ? szPath + strlen(kPrefix) : szPath;
    const char *end = digits;
    while (ok && isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    // At most nine digits, so the value stays below 1000000000 and fits vgNum.
    long number = ok && end > digits && end - digits < 10 ? strtol(digits, nullptr, 10) : -1;
    const char *volume = *end == '/' ? end + 1 : end;
    // "/dev/vg2" passes with an empty volume name, and "/dev/vg2/volume_1" gives 2 and "volume_1".
    // "/dev/vg2/", "/dev/vg2/a/b" and a volume name too long for szLvName are refused, so the copy
    // below never cuts one.
    ok = number >= 0 &&
         (*end == '\0' || (*end == '/' && *volume != '\0' && strchr(volume, '/') == nullptr &&
                           strlen(volume) < sizeof pInfo->szLvName));
    if (!ok) {
        QLIB_LOG(LOG_ERR, "%s:%d Unsupported vg path: %s", szPath);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    memset(pInfo, 0, sizeof *pInfo);
    pInfo->vgNum = static_cast<int32_t>(number);
    snprintf(pInfo->szLvName, sizeof pInfo->szLvName, "%s", volume);
    snprintf(pInfo->szVgName, sizeof pInfo->szVgName, "vg%ld", number);
    snprintf(pInfo->szVgPath, sizeof pInfo->szVgPath, "/dev/vg%ld", number);
    return 0;
}
