#ifndef KEST_SERVICES_DDNS_H
#define KEST_SERVICES_DDNS_H

// The dynamic-DNS settings /etc/ddns.conf: one section per DNS provider.

#include <stddef.h>

#include "qlib_defs.h"

#define KEST_DDNS_CONF "/etc/ddns.conf"

// One section name (cut to 15 characters); a list in reverse file order.
typedef struct KEST_DDNS_SECTION {
    char szName[16];
    struct KEST_DDNS_SECTION *pNext;
} KEST_DDNS_SECTION;

#ifdef __cplusplus
static_assert(offsetof(KEST_DDNS_SECTION, pNext) == 16, "the name, then the link");
#endif

QLIB_BEGIN_DECLS

// The sections of the file as a new list (*ppList untouched when there are
// none). Their number, or -1 (no list is left behind).
int KESTDDNSEnumSection(const char *szPath, KEST_DDNS_SECTION **ppList);
// Frees every node; returns null.
KEST_DDNS_SECTION *KESTDDNSSectionListFree(KEST_DDNS_SECTION *pList);

QLIB_END_DECLS

#endif
