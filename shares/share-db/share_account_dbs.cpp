/*
 * Opens and releases the two account databases as a pair, so that a successful Open leaves both
 * handles set and a failed one leaves neither.
 */
#include "share_account_dbs.h"

#include "accounts/account_lock.h"
#include "qlib_info.h"

namespace kest::shares::share {

bool AccountDbs::Open()
{
    if (groups_ != nullptr && users_ != nullptr) {
        return true;
    }
    Close();
    groups_ = KESTGroupDBOpenDefault();
    // The user set the group set's check just read, as it was kept.
    users_ = groups_ != nullptr ? kest::shares::TakeCheckedUserDb() : nullptr;
    if (users_ == nullptr) {
        Close();
        return false;
    }
    context_ = ValidListContextGet(groups_, users_);
    usbVolumes_ = QLIBCConfIsSupported("support_usb_volume") != 0;
    return true;
}

void AccountDbs::Close()
{
    // The user database is handed back for keeping, while the group database is closed. Nulling
    // both handles makes a repeated Close harmless.
    if (users_ != nullptr) {
        kest::shares::KeepUserDb(users_);
        users_ = nullptr;
    }
    if (groups_ != nullptr) {
        KESTGroupDBClose(groups_);
        groups_ = nullptr;
    }
}

}  // namespace kest::shares::share
