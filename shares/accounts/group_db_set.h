#ifndef KEST_SHARES_GROUP_DB_SET_H
#define KEST_SHARES_GROUP_DB_SET_H

// The group databases as a kind of set (account_db_set.h).

#include "account_db_set.h"
#include "kest_group.h"

namespace kest::shares {

const DbSet &GroupDbSet();

// Under this key the group name file records the digest of the user set's
// names its members were cleaned against (account_stored_names.h).
inline constexpr char kGroupUserNamesKey[] = "#KEST@USER@NAMES";

}  // namespace kest::shares

#endif
