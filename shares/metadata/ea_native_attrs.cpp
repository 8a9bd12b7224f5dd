/*
 * Fetches the attributes of a file in two steps: the names first, then one value per call into a
 * buffer the caller may use again. Both go through the EAXattr calls, and the value reader tells
 * lack of memory apart from a failed read so that the caller can treat them differently.
 */
#include "ea_native_attrs.h"

#include <algorithm>
#include <cerrno>

#include "eas_layout.h"
#include "kest_ea.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

namespace kest::shares::ea {

bool NativeAttributeNames(const char *path, std::vector<std::string> &names)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    if (list == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    bool listed = EAXattrEnum(path, &list) == 0;
    names.clear();
    // A failed listing skips the loop but still reaches the free below, and leaves names empty.
    for (int i = 0; listed && i < QLIBCSzListCount(list); ++i) {
        names.emplace_back(QLIBCSzListItem(list, i));
    }
    QLIBCSzListFree(list);
    if (!listed) {
        return false;
    }
    // The fork is reached through its own path, which a listing may not name.
    if (std::find(names.begin(), names.end(), KEST_EA_RESOURCE_FORK) == names.end() &&
        EAXattrGet(path, KEST_EA_RESOURCE_FORK, nullptr, 0) > 0) {
        names.emplace_back(KEST_EA_RESOURCE_FORK);
    }
    return true;
}

ValueRead NativeAttributeValue(const char *path, const std::string &name,
                               std::vector<uint8_t> &value)
{
    // Values of up to 1024 bytes need one read this way; a buffer that is already larger is used
    // at its full size.
    if (value.size() < 1024 && !eas::Resize(value, 1024)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return ValueRead::kNoMemory;
    }
    int got = EAXattrGet(path, name.c_str(), value.data(), static_cast<int>(value.size()));
    if (got < 0 && errno == ERANGE) {
        // For a 5000-byte value the first read fails with ERANGE, this call returns 5000, and the
        // read below fills the grown buffer. There is no second retry: a value that grows again in
        // between ends as kFailed.
        int size = EAXattrGet(path, name.c_str(), nullptr, 0);
        if (size > 0 && !eas::Resize(value, static_cast<size_t>(size))) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return ValueRead::kNoMemory;
        }
        got = size < 0
                  ? -1
                  : EAXattrGet(path, name.c_str(), value.data(), static_cast<int>(value.size()));
        if (got < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to get EA(%s, %s). %m", QLIB_ERR_ARGS,
                     path, name.c_str());
            return ValueRead::kFailed;
        }
    } else if (got < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to get EA(%s). %m", QLIB_ERR_ARGS, path);
        return ValueRead::kFailed;
    }
    // Cuts the buffer to the bytes read, so its size is the value's length; an empty value is kOk
    // with size 0.
    value.resize(static_cast<size_t>(got));
    return ValueRead::kOk;
}

}  // namespace kest::shares::ea
