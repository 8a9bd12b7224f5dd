/*
 * Builds a share record from a section of KEST_SHARE_MAP, read into a hash that ShareAllocFromConf
 * turns into the record. KESTShareMapGet returns 1 for a share the lookup by name did not find, 2
 * for one it found, 0 when the map has no usable entry and -1 on an error.
 */
#include <memory>
#include <string>
#include <unistd.h>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

using Hash = std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)>;

Hash NewHash()
{
    Hash hash(QLIBCSzHashAlloc(1024), QLIBCSzHashFree);
    if (!hash) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate hash, errno=0x%04X", QLIBCErrGet());
    }
    return hash;
}

// The number of pairs of the section (0 when it is missing), or -1.
int ReadSection(const char *name, Hash &hash)
{
    // The call takes the pointer's address and can change it, so the hash is released first and
    // whatever comes back is owned again, also on failure.
    QLIBSZHASH *raw = hash.release();
    int count = QLIBCFileGetSection(KEST_SHARE_MAP, name, &raw);
    hash.reset(raw);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s from /usr/kest/etc/share_right.map, errno=0x%04X",
                 name, QLIBCErrGet());
    }
    return count;
}

}  // namespace

int KESTShareMapGet(const char *szKey, KESTSHARE **ppShare)
{
    if (szKey == nullptr || szKey[0] == '\0' || ppShare == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Hash section = NewHash();
    if (!section) {
        return -1;
    }
    if (access(KEST_SHARE_MAP, F_OK) != 0) {
        return 0;
    }
    int count = ReadSection(szKey, section);
    if (count <= 0) {
        return count;
    }
    // A share's own section names the device section that holds it; that one
    // is read as it is, so two sections naming each other cannot loop.
    const char *guid = QLIBCSzHashGetValue(section.get(), "guid");
    if (guid != nullptr) {
        // The text is copied before the clear, because guid was obtained from the hash being
        // cleared.
        std::string device(guid);
        QLIBCSzHashClear(section.get());
        count = ReadSection(device.c_str(), section);
        if (count <= 0) {
            return count;
        }
    }
    const char *display = QLIBCSzHashGetValue(section.get(), "display name");
    if (display == nullptr) {
        return 0;
    }
    std::string name(display);
    KESTSHARE *existing = nullptr;
    int result = 1;
    if (KESTShareGet(name.c_str(), &existing) == 0) {
        result = 2;
    }
    KESTShareFree(existing);
    KESTSHARE *share = ShareAllocFromConf(name.c_str(), section.get());
    if (share == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to ShareAllocFromConf(%s), kesterr=0x%04X", name.c_str(),
                 QLIBCErrGet());
        return -1;
    }
    // Result 2 comes with both a record and an error code.
    if (result == 2) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_DB_SET);
    }
    // The caller's earlier record is freed here, so *ppShare must be null or a heap record on
    // entry, never uninitialised. On 0 or -1 it is left as it was.
    KESTShareFree(*ppShare);
    *ppShare = share;
    return result;
}
