/*
 * Answers whether an action may be done on a layer type of a space, by 1, by 0 with an error code,
 * or by -1 for a null space. A single named type must first pass its own table row's support
 * tests. The mask of the layers the space already has then decides, action by action, the answer
 * and a second value for pFlag. That value is written only when the final return is reached, so an
 * early refusal leaves the caller's flag as it was.
 */
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Whether the system offers the layer and it suits the space and action: 1,
// or 0 with the reason's code.
int LayerUsable(const SPACE_INFO *space, int action, int type)
{
    const VSPACE_LAYER_IMPL *row = VSpaceOpFind(type);
    if (row == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
        return 0;
    }
    // The configuration list is fetched before the tests and released after them, so both refusals
    // set an answer and fall through instead of returning.
    void *list = VSpaceOpConfigGet(type);
    VSPACE_CONF_QUERY search{space, list};
    void *config = list != nullptr ? VSpaceOpConfigSearch(type, &search) : nullptr;
    int answer = 1;
    if (row->supported == nullptr || row->supported() == 0) {
        QLIB_ERR_SET(QLIB_ERR_INDEX_DAEMON_DOWN);
        answer = 0;
    } else {
        VSPACE_SUPPORT_QUERY query{space->spaceType, config, action,
                                   action == VSPACE_ACTION_CREATE ? 1 : 0};
        if (row->appliesTo == nullptr || row->appliesTo(&query) == 0) {
            QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
            answer = 0;
        }
    }
    VSpaceOpConfigFree(type, list);
    return answer;
}

}  // namespace

int KESTVirtualSpaceCanDo(const SPACE_INFO *pSpace, int action, int type, int *pFlag)
{
    if (pSpace == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Type 0 and VSPACE_TYPE_ALL stand for no single row, so they skip a lookup that would refuse
    // them as unknown.
    if (type != 0 && type != VSPACE_TYPE_ALL && LayerUsable(pSpace, action, type) == 0) {
        return 0;
    }
    int mask = 0;
    if (KESTVirtualSpaceLayerNumGet(pSpace, &mask) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return 0;
    }
    const bool present = mask > 0 && (mask & type) != 0;
    int answer = 1;
    int flag = 0;
    switch (action) {
    case VSPACE_ACTION_CREATE:
    case 2:
    case 5:
    case 7:
    case 8:
        // A layer cannot be added twice: mask 6 with type 4 gives answer 0 and flag 0, while mask
        // 2 with type 4 gives 1 and 1.
        if (present) {
            QLIB_ERR_SET(QLIB_ERR_ACTION_NOT_ALLOWED);
            answer = 0;
        }
        flag = answer;
        break;
    case VSPACE_ACTION_DELETE:
    case 3:
    case 6:
    case 9:
    case 10:
        // The answer stays 1 even when this type is absent; the flag tells whether the space has a
        // layer of whatever type.
        flag = mask > 0 ? 1 : 0;
        break;
    case 4:
        answer = present ? 1 : 0;
        flag = 1;
        break;
    case VSPACE_ACTION_RESIZE:
        // The flag is 1 when some layer present has no resize operation; a space without layers
        // gives 0.
        flag = mask > 0 && VSpaceOpIsResizable(mask) == 0 ? 1 : 0;
        break;
    case VSPACE_ACTION_CHANGE_ALL:
        flag = 0;
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d bad action (%d) [%s]", action, pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (pFlag != nullptr) {
        *pFlag = flag;
    }
    return answer;
}
