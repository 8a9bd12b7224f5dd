#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_section_write.h"

namespace {

using kest::shares::share::WriteReservedSection;
using kest::shares::share::WriteShareSection;

int ReservedSectionDump(FILE *out, const void *value, size_t size)
{
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> section(
        QLIBCListDBUnpack(value, size), QLIBCSzListFree);
    if (!section) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d QLIBCListDBUnpack() failed!!", QLIBCErrGet());
        return -1;
    }
    return WriteReservedSection(out, *section);
}

int GeneralSectionDump(FILE *out, const void *value, size_t size)
{
    KESTSHARE *share = nullptr;
    if (KESTShareDBUnPack(value, size, &share) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareDBUnPack() failed!! kesterr=0x%04X", QLIBCErrGet());
        KESTShareFree(share);
        return -1;
    }
    int rc = WriteShareSection(out, *share);
    KESTShareFree(share);
    return rc;
}

// Every record in key order: the reserved sections first, then the shares.
int DumpRecords(QLIBBDB *db, FILE *out)
{
    if (QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_FIRST) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbCursorSetType() failed, kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    int rc = 0;
    while (QLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue) == 0) {
        if (QLIBCBdbCursorSetType(db, QLIB_BDB_CURSOR_NEXT) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbCursorSetType() failed, kesterr=0x%04X",
                     QLIBCErrGet());
            rc = -1;
            break;
        }
        if (key == nullptr || cbKey == 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d QLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        std::string name(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        if (name[0] == '#') {
            if (KESTShareSectionTypeGet(name.c_str() + 1) != KEST_SHARE_SECTION_RESERVED) {
                continue;  // the database's own records
            }
            if (ReservedSectionDump(out, value, cbValue) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d ReservedSectionDump() failed! key=%s, kesterr=0x%04X",
                         name.c_str(), QLIBCErrGet());
                rc = -1;
                break;
            }
        } else if (GeneralSectionDump(out, value, cbValue) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d GeneralSectionDump() failed!! key=%s, kesterr=0x%04X",
                     name.c_str(), QLIBCErrGet());
            rc = -1;
            break;
        }
    }
    if (rc == 0 && QLIBCErrGet() != QLIB_ERR_DB_END) {
        rc = -1;
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    return rc;
}

// The written file goes to disk before it replaces smb.conf.
int Finish(FILE *out)
{
    if (fflush(out) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fflush failed!! errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (fsync(fileno(out)) != 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (rename(KEST_SMB_CONF_TMP, KEST_SMB_CONF) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d rename(%s, %s) failed, errno=%d/%m", KEST_SMB_CONF_TMP,
                 KEST_SMB_CONF, errno);
        QLIB_ERR_SET(errno == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    return 0;
}

int SyncTimeSet(KEST_SHARE_DB *db, FILE *out)
{
    struct stat st;
    if (fstat(fileno(out), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d stat() [%s] failed, errno=%d/%m", KEST_SMB_CONF, errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    if (QLIBCBdbConfSyncTimeSet(db->pDb, static_cast<int>(st.st_mtime)) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    // The time reaches the file with smb.conf: a lookup that opens the
    // database meanwhile (the index notices of a share's move do, under
    // the handle of the change) would find the file older than smb.conf and
    // rebuild it beneath that handle.
    DB *file = db->pDb->pDb;
    if (file->sync(file, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync of the share database failed, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTShareDBDump(KEST_SHARE_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pDb, 0, -1);
    int fd = open(KEST_SMB_CONF_TMP, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (DumpRecords(pDb->pDb, out) != 0 || Finish(out) != 0) {
        if (unlink(KEST_SMB_CONF_TMP) != 0) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        }
        fclose(out);
        return -1;
    }
    int rc = SyncTimeSet(pDb, out);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d ShareDbConfSyncTimeSet() failed! kesterr=0x%04X", QLIBCErrGet());
    }
    fclose(out);
    return rc;
}
