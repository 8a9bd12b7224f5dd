// Binds the calls share changes make into the services code (the table of
// shares/services_seam.h) to the functions of this library: the file
// services reloaded while a share's data moves, and the Time Machine share
// following a renamed or deleted share.

#include "../shares/services_seam.h"
#include "kest_afp.h"
#include "kest_net_service.h"

namespace {

struct BindShareChangeCalls {
    BindShareChangeCalls()
    {
        kest::shares::ServicesCalls &calls = kest::shares::servicesCalls;
        calls.KESTServiceFileServiceReload = KESTServiceFileServiceReload;
        calls.KESTAFPTimeMachineSet = KESTAFPTimeMachineSet;
        calls.KESTAFPTimeMachineDel = KESTAFPTimeMachineDel;
    }
};

const BindShareChangeCalls bind;

}  // namespace
