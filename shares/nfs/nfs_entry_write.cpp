/*
 * Turns a path and its export records into exports text. WritePathLine goes first for a path, then
 * WriteEntry once for each client, which continues the same line; the next path's leading newline
 * ends it. WriteEntry gathers the options in a string and hands it over in one fputs, so true
 * means that the stream took the text, not that it reached the disk.
 */
#include "nfs_entry_write.h"

#include <string>

#include "qlib_log.h"

namespace kest::shares::nfs {

namespace {

// Reads the ids as low and high pairs: {0, 99} gives "0-99," and {500, 500} gives "500,". An odd
// id at the end is left out.
void AppendRanges(std::string &out, const char *option, const int32_t *ids, int32_t count)
{
    if (ids == nullptr) {
        return;
    }
    out += option;
    for (int32_t i = 0; i + 1 < count; i += 2) {
        out += ids[i] == ids[i + 1]
                   ? std::to_string(ids[i]) + ","
                   : std::to_string(ids[i]) + "-" + std::to_string(ids[i + 1]) + ",";
    }
}

}  // namespace

bool WritePathLine(FILE *file, const char *path)
{
    std::string line = "\n";
    for (const char *p = path; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The backslash is escaped too, or a literal "\040" in a path would read back as a blank.
        // The unsigned copy keeps bytes from 0x80 up out of the first test.
        if (c <= ' ' || c == 0x7F || c == '"' || c == '#' || c == '\\') {
            char octal[8];
            snprintf(octal, sizeof octal, "\\%03o", c);
            line += octal;
        } else {
            line += static_cast<char>(c);
        }
    }
    return fputs(line.c_str(), file) >= 0;
}

bool WriteEntry(FILE *file, const KEST_NFS_EXPORTENT &e)
{
    std::string out = "\t";
    out += e.szHost != nullptr ? e.szHost : "";
    out += "(";
    out += (e.flags & KEST_NFS_EXP_READONLY) ? "ro," : "rw,";
    out += (e.flags & KEST_NFS_EXP_ASYNC) ? "async,no_wdelay," : "sync,no_wdelay,";
    if (e.flags & KEST_NFS_EXP_NOHIDE)
        out += "nohide,";
    if (e.flags & KEST_NFS_EXP_CROSSMOUNT)
        out += "crossmnt,";
    if (e.flags & KEST_NFS_EXP_INSECURE_PORT)
        out += "insecure,";
    out += (e.flags & KEST_NFS_EXP_ROOTSQUASH) ? "root_squash," : "no_root_squash,";
    if (e.flags & KEST_NFS_EXP_ALLSQUASH)
        out += "all_squash,";
    if (!(e.flags & KEST_NFS_EXP_NOSUBTREECHECK))
        out += "subtree_check,";
    if (e.flags & KEST_NFS_EXP_NOAUTHNLM)
        out += "insecure_locks,";
    // exportfs knows the option by this name only.
    if (e.flags & KEST_NFS_EXP_NOACL)
        out += "no_acl,";
    // A number and a UUID share one option name; the reader tells them apart by whether the value
    // parses as a number.
    if (e.flags & KEST_NFS_EXP_FSID)
        out += "fsid=" + std::to_string(e.fsid) + ",";
    if (e.szUuid != nullptr)
        out += "fsid=" + std::string(e.szUuid) + ",";
    if (e.szMountPoint != nullptr) {
        out +=
            "mountpoint" + std::string(e.szMountPoint[0] != '\0' ? "=" : "") + e.szMountPoint + ",";
    }
    const char *data = e.szFsLocData != nullptr ? e.szFsLocData : "";
    switch (e.fsLocMethod) {
    case KEST_NFS_FSLOC_NONE:
        break;
    case KEST_NFS_FSLOC_REFER:
        out += "refer=" + std::string(data) + ",";
        break;
    case KEST_NFS_FSLOC_REPLICA:
        out += "replicas=" + std::string(data) + ",";
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d unknown fsloc method for %s:%s", e.szHost, e.szPath);
        break;
    }
    // Two flavors a and b come out as "sec=a:b"; the comma after them is added only if there was a
    // first one.
    for (int i = 0; i < KEST_NFS_SEC_MAX && e.secInfo[i].pFlavor != nullptr; ++i) {
        out += (i == 0 ? "sec=" : ":") + std::string(e.secInfo[i].pFlavor->szName);
    }
    if (e.secInfo[0].pFlavor != nullptr) {
        out += ",";
    }
    AppendRanges(out, "squash_uids=", e.pSquashUids, e.nSquashUids);
    AppendRanges(out, "squash_gids=", e.pSquashGids, e.nSquashGids);
    out += "anonuid=" + std::to_string(e.anonUid) + ",anongid=" + std::to_string(e.anonGid) + ")";
    return fputs(out.c_str(), file) >= 0;
}

}  // namespace kest::shares::nfs
