// Binds the account code's calls into the domain code (the table of
// shares/services_seam.h) to the functions of this library. The build links
// this object into every program that links the library, so an account
// lookup there always reaches the real domain functions.

#include "services_seam.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace {

struct BindAccountCalls {
    BindAccountCalls()
    {
        // Only the domain's calls: the table's others are other code's.
        kest::shares::ServicesCalls &calls = kest::shares::servicesCalls;
        calls.WINIQuery1 = WINIQuery1;
        calls.WINIBdbIsNeedToRebuild = WINIBdbIsNeedToRebuild;
        calls.WINIDbCheckDomainUserExist = WINIDbCheckDomainUserExist;
        calls.KESTDomSidGet = KESTDomSidGet;
        calls.KESTDomainNameGetBySid = KESTDomainNameGetBySid;
    }
};

const BindAccountCalls bind;

}  // namespace
