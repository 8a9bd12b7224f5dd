#ifndef KEST_SHARES_SHARE_ACCOUNT_DBS_H
#define KEST_SHARES_SHARE_ACCOUNT_DBS_H

// The user and group databases that a share's user lists are cleaned
// against. A build of the share database keeps one pair open for all its
// sections: each open checks the sets' staleness and sweeps lock folders.

#include "kest_group.h"
#include "kest_share.h"
#include "kest_user.h"
#include "accounts/user_valid_list.h"

namespace kest::shares::share {

class AccountDbs {
public:
    AccountDbs() = default;
    ~AccountDbs() { Close(); }
    AccountDbs(const AccountDbs &) = delete;
    AccountDbs &operator=(const AccountDbs &) = delete;

    // Opens both unless they are open. False when either cannot be, with
    // neither left open (the next call tries again).
    bool Open();

    KEST_GROUP_DB *Groups() const { return groups_; }
    KEST_USER_DB *Users() const { return users_; }
    // The settings a list is cleaned with, asked once at the opening.
    const ValidListContext &ListContext() const { return context_; }
    // And the model's "support_usb_volume", which every share's flags read.
    bool UsbVolumes() const { return usbVolumes_; }

private:
    void Close();

    KEST_GROUP_DB *groups_ = nullptr;
    KEST_USER_DB *users_ = nullptr;
    ValidListContext context_;
    bool usbVolumes_ = false;
};

// ShareAllocFromConf against the databases, which it opens when they are not.
KESTSHARE *AllocFromConf(const char *szName, const QLIBSZHASH *pSection, AccountDbs &dbs);

// ShareDBSetOne against the databases.
int SetOne(KEST_SHARE_DB *pDb, const QLIBSZLIST *pList, const QLIBSZHASH *pHash, const char *szName,
           int iType, AccountDbs &dbs);

}  // namespace kest::shares::share

#endif
