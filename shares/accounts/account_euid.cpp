/*
 * Holds effective root for an object's lifetime, restoring the saved user at its end.
 */
#include "account_euid.h"

#include <unistd.h>

#include "qlib_log.h"

namespace kest::shares {

RootEuid::RootEuid() : saved_(geteuid())
{
    // Already root: raised_ stays false, so the destructor restores nothing.
    if (saved_ == 0) {
        return;
    }
    if (seteuid(0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to seteuid(0).");
        return;
    }
    raised_ = true;
}

RootEuid::~RootEuid()
{
    if (raised_ && seteuid(saved_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to seteuid(%u).", static_cast<unsigned>(saved_));
    }
}

}  // namespace kest::shares
