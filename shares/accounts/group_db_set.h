#ifndef KEST_SHARES_GROUP_DB_SET_H
#define KEST_SHARES_GROUP_DB_SET_H

// The group databases as a kind of set (account_db_set.h).

#include "account_db_set.h"
#include "kest_group.h"

namespace kest::shares {

const DbSet &GroupDbSet();

}  // namespace kest::shares

#endif
