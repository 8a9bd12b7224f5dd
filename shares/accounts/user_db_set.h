#ifndef KEST_SHARES_USER_DB_SET_H
#define KEST_SHARES_USER_DB_SET_H

// The user databases as a kind of set (account_db_set.h).

#include "account_db_set.h"
#include "kest_user.h"

namespace kest::shares {

const DbSet &UserDbSet();

}  // namespace kest::shares

#endif
