#ifndef KEST_SHARES_HOME_CHECK_H
#define KEST_SHARES_HOME_CHECK_H

// The answer of the user home path check of the services code: whose home a
// path lies in and where that home is reached. One allocation: these fields,
// then the two texts; released with free.

#include <stdint.h>

// Kinds of a home.
#define KEST_HOME_KIND_LOCAL 1
#define KEST_HOME_KIND_DOMAIN 2
#define KEST_HOME_KIND_LDAP 8

typedef struct KEST_HOME_CHECK_RESULT {
    int32_t size;  // bytes allocated
    int32_t check_share;
    int32_t check_user;
    int32_t home_kind;  // KEST_HOME_KIND_*
    char *user_name;
    char *home_path;  // below "/var/services/homes"
    int32_t home_enabled;
    int32_t expired;
} KEST_HOME_CHECK_RESULT;

#endif
