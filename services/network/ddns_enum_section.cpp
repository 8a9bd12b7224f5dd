/*
 * Builds a linked list with one node per section name of a DDNS settings file. The names are first
 * collected in a string list, then each is copied into a node of its own, so the string list can
 * be freed before returning. The caller owns the nodes and releases them with
 * KESTDDNSSectionListFree.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_ddns.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

namespace {

constexpr const char *kFunction = "KESTDDNSEnumSection";

void LogNoMemory(int line, const char *path)
{
    // Saved first, since the calls that build the log arguments may change errno.
    int error = errno;
    QLIBCLog(LOG_ERR, "%s(%s:%d): cannot allocate space for %s, kest_error=[%X], errno=%s/%d\n",
             kFunction, QLIB_SOURCE_FILE, line, path, QLIBCErrGet(), strerror(error), error);
}

}  // namespace

int KESTDDNSEnumSection(const char *szPath, KEST_DDNS_SECTION **ppList)
{
    if (szPath == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(1024);
    if (names == nullptr) {
        LogNoMemory(__LINE__, szPath);
        return -1;
    }
    int found = QLIBCFileEnumSection(szPath, &names);
    if (found < 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "%s(%s:%d): Failed to enum %s, ret=%d, kest_error=[%X], errno=%s/%d\n",
                 kFunction, QLIB_SOURCE_FILE, __LINE__, KEST_DDNS_CONF, found, QLIBCErrGet(),
                 strerror(error), error);
        QLIBCSzListFree(names);
        return -1;
    }
    KEST_DDNS_SECTION *head = nullptr;
    int count = 0;
    for (int i = 0; i < found; ++i) {
        const char *name = QLIBCSzListGet(names, i);
        if (name == nullptr) {
            QLIBCLog(LOG_ERR, "%s(%s:%d): cannot get DDNSname from list, kest_error=[%X]\n",
                     kFunction, QLIB_SOURCE_FILE, __LINE__, QLIBCErrGet());
            // An unreadable entry is skipped, so the returned count can be lower than the number
            // of sections found.
            continue;
        }
        // Zeroed memory leaves the node's other fields at 0 until a caller fills them.
        auto *node = static_cast<KEST_DDNS_SECTION *>(calloc(1, sizeof(KEST_DDNS_SECTION)));
        if (node == nullptr) {
            // A list with a section missing would be taken for the whole file.
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            LogNoMemory(__LINE__, szPath);
            KESTDDNSSectionListFree(head);
            QLIBCSzListFree(names);
            return -1;
        }
        snprintf(node->szName, sizeof node->szName, "%s", name);
        // Each node goes in front, so the list runs backwards: sections A, B, C give C, B, A.
        node->pNext = head;
        head = node;
        ++count;
    }
    // With no sections the caller's pointer is not written, so it must be initialised beforehand
    // or used only when the count is positive.
    if (count > 0) {
        *ppList = head;
    }
    QLIBCSzListFree(names);
    return count;
}
