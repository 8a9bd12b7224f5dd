#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_kinds.h"
#include "file_io.h"
#include "file_replace.h"
#include "kest_share.h"
#include "kest_volume.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szlist.h"
#include "unique_fd.h"

namespace {

// The task file's bytes and status, not through a link. False with errno.
bool ReadTaskFile(const char *path, std::string *content, struct stat *st)
{
    kest::base::UniqueFd fd(kest::core::OpenNoFollow(path, O_RDONLY));
    if (!fd.Valid()) {
        return false;
    }
    if (fstat(fd.Get(), st) != 0) {
        return false;
    }
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        return false;
    }
    return kest::core::ReadAll(fd.Get(), content);
}

// The class of a local LUN's image: the volume of its share. Null when the
// share's volume is of neither class (logged), or when the share could not be
// read (`undecided` set: the section waits for the step's next run).
const char *LocalClass(const char *szCopy, const char *szSection, bool *undecided)
{
    char path[4095];
    if (QLIBCFileGetSectionValue(szCopy, szSection, "full_path", path, sizeof path) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to get path of section \"%s\"" QLIB_ERR_FMT, szSection,
                      QLIB_ERR_ARGS);
        return nullptr;
    }
    char *slash = strchr(path, '/');
    if (slash == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d unable to get share name");
        return nullptr;
    }
    *slash = '\0';
    KESTSHARE *share = nullptr;
    if (KESTShareGet(path, &share) != 0) {
        KESTShareFree(share);
        // Only a share the database does not hold (none at all without an
        // smb.conf) is on an external device; a lookup that failed (its lock
        // held elsewhere) tells nothing.
        if (QLIBCErrGet() != QLIB_ERR_SHARE_NOT_FOUND && QLIBCFileExist(KEST_SMB_CONF) != 0) {
            MIGRATION_LOG(LOG_ERR,
                          "%s:%d share of \"%s\" cannot be read: left unchanged" QLIB_ERR_FMT,
                          szSection, QLIB_ERR_ARGS);
            *undecided = true;
            return nullptr;
        }
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d failed to get share, assume share is external device" QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return "external";
    }
    KEST_VOLUME_PATH volume;
    memset(&volume, 0, sizeof volume);
    const char *found = nullptr;
    if (KESTVolumePathParse(share->szPath, &volume) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to parse volume infomation" QLIB_ERR_FMT, QLIB_ERR_ARGS);
    } else if ((volume.type & (KEST_VOLUME_USB | KEST_VOLUME_SATA)) != 0) {
        found = "external";
    } else if ((volume.type & (KEST_VOLUME_INTERNAL | KEST_VOLUME_INTERNAL_X)) != 0) {
        found = "internal";
    }
    if (found == nullptr) {
        // Left as it is: a later walk, or the user, can still tell its class.
        MIGRATION_LOG(LOG_ERR, "%s:%d No destination class for \"%s\" on [%s]: left unchanged",
                      szSection, share->szPath);
    }
    KESTShareFree(share);
    return found;
}

// Writes the class of one section into the copy. True when it changed;
// `undecided` set when its class could not be found for now.
bool SectionClassify(const char *szCopy, const char *szSection, bool *undecided)
{
    char destType[1024];
    if (QLIBCFileGetSectionValue(szCopy, szSection, "dest_type", destType, sizeof destType) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to get the dest type of section \"%s\"" QLIB_ERR_FMT,
                      szSection, QLIB_ERR_ARGS);
        return false;
    }
    const char *found = nullptr;
    if (strcmp(destType, "1") == 0) {
        found = "network";
    } else if (strcmp(destType, "0") == 0) {
        found = LocalClass(szCopy, szSection, undecided);
    } else if (strcmp(destType, "internal") == 0 || strcmp(destType, "external") == 0 ||
               strcmp(destType, "network") == 0) {
        return false;  // classified already
    } else {
        MIGRATION_LOG(LOG_ERR, "%s:%d illegal value for dest_type");
    }
    if (found == nullptr) {
        return false;
    }
    if (QLIBCFileSetSectionValue(szCopy, szSection, "dest_type", found, "\t%s=%s\n") != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to set dest loc type" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

}  // namespace

int UpdateLunBkpDestType(void)
{
    const char *file = kest::migration::kLunBackup.file;
    if (QLIBCFileExist(file) != 1) {
        return 0;
    }
    // The copy lies beside the file (not in /tmp, where anyone may put a
    // link in its way), with its owner and mode, and replaces it at the end.
    std::string content;
    struct stat st;
    kest::core::ReplaceOptions options;
    options.like = &st;
    kest::core::Replacement copy;
    // The section writers keep the rights of the file they rewrite: the copy
    // takes the file's before they run.
    if (!ReadTaskFile(file, &content, &st) || !copy.Begin(file, options) ||
        fchown(copy.Fd(), st.st_uid, st.st_gid) != 0 ||
        fchmod(copy.Fd(), st.st_mode & 07777) != 0 || !kest::core::WriteAll(copy.Fd(), content)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to copy LUN backup config file" QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    PQLIBSZLIST sections = QLIBCSzListAlloc(1024);
    if (sections == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to QLIBCSzListAlloc, errno=0X%X", QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int count = QLIBCFileEnumSection(copy.TemporaryPath().c_str(), &sections);
    if (count <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to enum LUN backup task" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        QLIBCSzListFree(sections);
        return -1;
    }
    // The section writers rewrite the copy through a file of their own, renamed
    // over its name: the rename below moves whatever the name holds then.
    bool changed = false;
    bool undecided = false;
    for (int i = 0; i < count; ++i) {
        changed = SectionClassify(copy.TemporaryPath().c_str(), QLIBCSzListItem(sections, i),
                                  &undecided) ||
                  changed;
    }
    QLIBCSzListFree(sections);
    // A section left unclassified keeps its "0": the step's next run (the
    // next boot) classifies it.
    const int rc = undecided ? -1 : 0;
    if (!changed) {
        return rc;  // the copy goes; the file keeps every byte
    }
    if (copy.Commit() != kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to move LUN backup config file back" QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    return rc;
}
