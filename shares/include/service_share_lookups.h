#ifndef KEST_SHARES_SERVICE_SHARE_LOOKUPS_H
#define KEST_SHARES_SERVICE_SHARE_LOOKUPS_H

// What the share code asks of the services above it: which shares are a
// built-in service's and which paths lie in a user home. Defined by the
// services library (services/service_share_calls.cpp).

#include "kest_home_check.h"

namespace kest::shares::services {

// The id of the built-in service whose share the name is, when the model
// supports it; 0 for any other name.
int KESTServiceIdGet(const char *szName);
// 1 when the path lies in a user home that passes the checks asked for, 0
// when not, -1 on error. *ppResult (freed by the caller) is made or grown
// whenever the path names a user folder.
int KESTServiceHomePathCheck(const char *szPath, int checkShare, int checkUser,
                             KEST_HOME_CHECK_RESULT **ppResult);

}  // namespace kest::shares::services

#endif
