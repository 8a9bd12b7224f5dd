// Binds the share and account code's calls into the services code (the
// table of shares/services_seam.h) to the service shares and the home path
// check here. Linked, as
// the domain's binding is, into every program that links this library.

#include "services_seam.h"
#include "kest_service_home.h"
#include "kest_service_share.h"

namespace {

struct BindServiceCalls {
    BindServiceCalls()
    {
        kest::shares::ServicesCalls &calls = kest::shares::servicesCalls;
        calls.KESTServiceIdGet = KESTServiceIdGet;
        calls.KESTServiceHomePathCheck = KESTServiceHomePathCheck;
    }
};

const BindServiceCalls bind;

}  // namespace
