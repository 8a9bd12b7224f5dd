#ifndef KEST_SHARES_ACCOUNT_SYSTEM_H
#define KEST_SHARES_ACCOUNT_SYSTEM_H

// Account records from the C library's name service (passwd and shadow), for
// domain and LDAP names and for uids the databases do not know.

#include <sys/types.h>

#include "kest_user.h"

namespace kest::shares {

int SystemUserByName(const char *name, KESTUSER **ppUser);
int SystemUserByUid(uid_t uid, KESTUSER **ppUser);

}  // namespace kest::shares

#endif
