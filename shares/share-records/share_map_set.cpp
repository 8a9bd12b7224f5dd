/*
 * Keeps the share map in step with smb.conf for shares on external volumes. KESTShareMapSet reads
 * the share's smb.conf section into one hash, looks for a matching map section in a second, and
 * then adds or replaces the map section. With a guid, the full copy is stored under the guid, and
 * the section named after the share holds just a guid key that points to it. Without one, the full
 * copy is stored under the share's name. The steps are separate file updates, so a failure part
 * way leaves the earlier ones in place.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "file_io.h"
#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "share_volume_kind.h"

namespace {

using Hash = std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)>;

constexpr char kFormat[] = "\t%s=%s\n";

Hash NewHash()
{
    Hash hash(QLIBCSzHashAlloc(1024), QLIBCSzHashFree);
    if (!hash) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate hash, errno=0x%04X", QLIBCErrGet());
    }
    return hash;
}

// The library call takes the address of the table pointer, so ownership is released first and
// whatever pointer comes back is taken up again. Keeping the old pointer in the unique_ptr would
// risk a double free if the call replaced the table.
bool Set(Hash &hash, const char *key, const char *value)
{
    QLIBSZHASH *raw = hash.release();
    int rc = QLIBCSzHashSetValue(&raw, key, value);
    hash.reset(raw);
    return rc >= 0;
}

// Returns the library's count: negative is a failure, and the map code takes 0 as a section that
// is not there. Ownership goes out and back as in Set.
int GetSection(const char *file, const char *name, Hash &hash)
{
    QLIBSZHASH *raw = hash.release();
    int count = QLIBCFileGetSection(file, name, &raw);
    hash.reset(raw);
    return count;
}

int CreateMap()
{
    // Neither O_TRUNC nor O_EXCL is given, so a map that appeared since the caller's access test
    // is kept as it is.
    int fd = kest::core::OpenNoFollow(KEST_SHARE_MAP, O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create /usr/kest/etc/share_right.map, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    close(fd);
    return 0;
}

int AddSection(const char *name, const QLIBSZHASH *content)
{
    int rc = QLIBCFileAddSection(KEST_SHARE_MAP, name, content, kFormat);
    if (rc < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to add section on /usr/kest/etc/share_right.map:[%s], ret=%d, "
                 "kesterr=0x%04X",
                 name, rc, QLIBCErrGet());
        return -1;
    }
    return 0;
}

// Replaces a section (renaming it when newName is given), or adds it under
// its final name when it is not there.
int PutSection(const char *name, const char *newName, const QLIBSZHASH *content)
{
    int rc = QLIBCFileSetSection(KEST_SHARE_MAP, name, newName, content, kFormat);
    if (rc < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set section on %s:[%s], ret=%d, kesterr=0x%04X",
                 KEST_SHARE_MAP, name, rc, QLIBCErrGet());
        return -1;
    }
    // A result of 0 means nothing was replaced, so the content is added under the name it would
    // have ended with.
    return rc == 0 ? AddSection(newName != nullptr ? newName : name, content) : 0;
}

}  // namespace

// On a rename, szName is the old name and pShare->szName the new one. smb.conf must already hold
// the section under the new name, while the map is still searched under the old one.
int KESTShareMapSet(const char *szName, const KESTSHARE *pShare, const char *szGuid)
{
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    // A share that got a new name: the map's sections follow it.
    const char *renamed =
        pShare != nullptr && strcmp(pShare->szName, szName) != 0 ? pShare->szName : nullptr;
    const char *current = renamed != nullptr ? renamed : szName;
    bool media = pShare != nullptr && (pShare->flags & KEST_SHARE_MEDIAINDEX);
    Hash copy = NewHash();
    Hash target = NewHash();
    Hash guidOnly = NewHash();
    if (!copy || !target || !guidOnly) {
        return -1;
    }
    int count = GetSection(KEST_SMB_CONF, current, copy);
    if (count <= 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to get %s from /usr/kest/etc/smb.conf, ret=%d, errno=0x%04X",
                 current, count, QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (!Set(copy, "display name", current)) {
        return -1;
    }
    const char *path = QLIBCSzHashGetValue(copy.get(), "path");
    // A share is left out of the map only when both its path and its name are internal. A section
    // without a path goes on.
    if (path != nullptr && !kest::shares::share::IsOnExternal(path) &&
        !KESTShareNameIsExternal(szName, nullptr)) {
        return 0;
    }
    if (access(KEST_SHARE_MAP, F_OK) != 0 && CreateMap() != 0) {
        return -1;
    }
    std::string guid = szGuid != nullptr ? szGuid : "";
    // A null szGuid means the guid is looked up in the map, under the old name because the map has
    // not been renamed yet. An empty szGuid skips the lookup, and the share is stored by name.
    if (szGuid == nullptr && path != nullptr) {
        char known[512];
        if (QLIBCFileGetSectionValue(KEST_SHARE_MAP, szName, "guid", known, sizeof known) == 0) {
            guid = known;
        }
    }
    // This may point into guid, which must not change while section is in use.
    const char *section = !guid.empty() ? guid.c_str() : szName;
    count = GetSection(KEST_SHARE_MAP, section, target);
    if (count < 0) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to get section[%s] from /usr/kest/etc/share_right.map, kesterr=0x%04X",
            section, QLIBCErrGet());
        return -1;
    }
    if (!guid.empty() && !Set(guidOnly, "guid", guid.c_str())) {
        return -1;
    }
    if (count == 0) {
        if (AddSection(!guid.empty() ? guid.c_str() : current, copy.get()) != 0) {
            return -1;
        }
        // For guid "G1" and share "disk", [G1] now holds the copy and [disk] gets guid=G1. When
        // both names are equal, this second write would replace the copy just added.
        if (!guid.empty() && guid != current) {
            return PutSection(current, nullptr, guidOnly.get());
        }
        return 0;
    }
    // The replacement comes from smb.conf and would drop an "indexed" mark held only in the map,
    // so an existing "yes" is carried over.
    const char *indexed = QLIBCSzHashGetValue(target.get(), "indexed");
    if ((media || (indexed != nullptr && strcmp(indexed, "yes") == 0)) &&
        !Set(copy, "indexed", "yes")) {
        return -1;
    }
    // Clears a section already stored under the new name, so that the rename below does not leave
    // two with that name.
    if (renamed != nullptr && QLIBCFileRemoveSection(KEST_SHARE_MAP, renamed) < 0) {
        return -1;
    }
    if (!guid.empty() && guid != szName) {
        if (PutSection(section, nullptr, copy.get()) != 0) {
            return -1;
        }
        return PutSection(szName, renamed, guidOnly.get());
    }
    return PutSection(szName, renamed, copy.get());
}
