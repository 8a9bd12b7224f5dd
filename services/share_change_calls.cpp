// Binds the calls share changes make into the services code (the table of
// shares/services_seam.h) to the functions of this library: the file
// services reloaded while a share's data moves, the service links following
// a renamed or deleted share, the Time Machine share, and the system events.

#include "services_seam.h"
#include "kest_afp.h"
#include "kest_log.h"
#include "kest_net_service.h"
#include "kest_service_share.h"

namespace {

struct BindShareChangeCalls {
    BindShareChangeCalls()
    {
        kest::shares::ServicesCalls &calls = kest::shares::servicesCalls;
        calls.KESTServiceFileServiceReload = KESTServiceFileServiceReload;
        calls.KESTServiceShareUpdate = KESTServiceShareUpdate;
        calls.KESTServiceLinkRemove = KESTServiceLinkRemove;
        calls.KESTAFPTimeMachineSet = KESTAFPTimeMachineSet;
        calls.KESTAFPTimeMachineDel = KESTAFPTimeMachineDel;
        calls.KESTLogSet1 = KESTLogSet1;
    }
};

const BindShareChangeCalls bind;

}  // namespace
