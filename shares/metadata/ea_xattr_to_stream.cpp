/*
 * Copies the native extended attributes of szSrc to the stream files of szDst. EAXattrToStream
 * lists the names and reads each value: the Finder info and the resource fork are kept in memory,
 * and the rest go through Stream to KESTEASWrite. After the loop the stream is installed first,
 * then WriteResourceFile builds the resource file from the two kept parts. An attribute that can't
 * be read is skipped and counted in the result, while a failure to write ends the copy with -1.
 */
#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ea_adouble.h"
#include "ea_fresh_stream.h"
#include "ea_native_attrs.h"
#include "ea_place.h"
#include "eas_layout.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;

// The destination's new stream, made on its first attribute and put in place
// of the old one once all are in; the handle goes before the file under it.
class Stream {
public:
    // Opens on the first call and returns the same handle on later ones; a failure is remembered,
    // so a later call returns null without trying again.
    KEST_EAS_HANDLE *Open(const char *szDst)
    {
        if (handle_ == nullptr && !failed_) {
            failed_ = !file_.Open(szDst, KEST_EA_STREAM, false);
            // KESTEASWrite refuses a handle that doesn't hold the write lock.
            handle_.reset(failed_ ? nullptr : KESTEASOpen(file_.Fd(), KEST_EAS_LOCK_WRITE));
            failed_ = handle_ == nullptr;
        }
        return handle_.get();
    }
    // True also when no attribute needed it.
    bool Install()
    {
        if (handle_ == nullptr) {
            return true;
        }
        // KESTEASClose unlocks through the descriptor of file_, so that must still be open here.
        handle_.reset();
        return file_.Install();
    }

private:
    ea::FreshStream file_;
    // Declared after file_, so it is destroyed first when the copy ends early without Install.
    kest::base::OwnedPtr<KEST_EAS_HANDLE, KESTEASClose> handle_;
    bool failed_ = false;
};

// The Finder info and the fork as a resource file of this system's layout.
int WriteResourceFile(const char *szDst, const std::vector<uint8_t> &finderInfo,
                      const std::vector<uint8_t> &fork)
{
    ea::FreshStream file;
    if (!file.Open(szDst, KEST_EA_RESOURCE, false)) {
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to open kestresource(%s). %m", QLIB_ERR_ARGS,
                 szDst);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    const int fd = file.Fd();
    uint8_t head[84];
    ea::ResourceFileHead(static_cast<uint32_t>(fork.size()), head);
    // The Finder info has its 32 bytes; anything longer would reach the fork.
    size_t finderLength = std::min<size_t>(finderInfo.size(), KEST_EAS_FINDER_INFO_SIZE);
    // A short write counts as a failure, and an empty part is skipped, so either part may be
    // missing.
    bool written = pwrite(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                   (finderLength == 0 ||
                    pwrite(fd, finderInfo.data(), finderLength, ea::kAdoubleFinderInfoAt) ==
                        static_cast<ssize_t>(finderLength)) &&
                   (fork.empty() || pwrite(fd, fork.data(), fork.size(), ea::kAdoubleForkAt) ==
                                        static_cast<ssize_t>(fork.size()));
    if (!written) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return file.Install() ? 0 : -1;
}

}  // namespace

int EAXattrToStream(const char *szSrc, const char *szDst)
{
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The source itself, never what a link in its place leads to.
    ea::HeldEntry source;
    if (!source.Open(szSrc)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    std::vector<std::string> names;
    if (!ea::NativeAttributeNames(source.Path().c_str(), names)) {
        return -1;
    }
    // Failures count down from -1; a stop returns -1 itself.
    int result = -1;
    Stream stream;
    std::vector<uint8_t> value;
    std::vector<uint8_t> finderInfo;
    std::vector<uint8_t> fork;
    bool resourceParts = false;
    for (const std::string &name : names) {
        ea::ValueRead read = ea::NativeAttributeValue(source.Path().c_str(), name, value);
        if (read == ea::ValueRead::kNoMemory) {
            return -1;
        }
        if (read == ea::ValueRead::kFailed) {
            // One unreadable attribute doesn't stop the others; it only lowers the result.
            --result;
            continue;
        }
        // These two share one file and may come in any order, so they wait for the end of the
        // loop.
        if (name == KEST_EA_FINDER_INFO || name == KEST_EA_RESOURCE_FORK) {
            std::vector<uint8_t> &part = name == KEST_EA_FINDER_INFO ? finderInfo : fork;
            if (!eas::Resize(part, value.size())) {
                QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
                --result;
                continue;
            }
            std::copy(value.begin(), value.end(), part.begin());
            // Set for an empty value too, so an attribute that exists without bytes still leads to
            // a resource file.
            resourceParts = true;
            continue;
        }
        KEST_EAS_HANDLE *handle = stream.Open(szDst);
        if (handle == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to open eastream(%s). %m", QLIB_ERR_ARGS,
                     szDst);
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        // Flags 0 refuse to overwrite a name already in the stream. The call returns the byte
        // count, so 0 is a success for an empty value.
        if (KESTEASWrite(handle, name.c_str(), value.data(), static_cast<int>(value.size()), 0, 0) <
                0 ||
            KESTEASFlush(handle) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to write eastream(%s). %m", QLIB_ERR_ARGS,
                     szDst);
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return -1;
        }
    }
    if (!stream.Install() || (resourceParts && WriteResourceFile(szDst, finderInfo, fork) != 0)) {
        return -1;
    }
    // Two skipped attributes give -3, with the rest of them installed.
    return result == -1 ? 0 : result;
}
