#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_replace.h"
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

// The written file goes to disk before it replaces smb.conf; its time is
// read first, for the rename keeps it.
int Finish(kest::core::Replacement &out, time_t *written)
{
    struct stat st;
    if (fflush(out.Out()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fflush failed!! errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (fstat(out.Fd(), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d stat() [%s] failed, errno=%d/%m", KEST_SMB_CONF, errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    *written = st.st_mtime;
    const std::string temporary = out.TemporaryPath();
    kest::core::ReplaceStep step = out.Commit();
    if (step == kest::core::ReplaceStep::kWrite) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (step == kest::core::ReplaceStep::kRename) {
        QLIB_LOG(LOG_ERR, "%s:%d rename(%s, %s) failed, errno=%d/%m", temporary.c_str(), KEST_SMB_CONF, errno);
        QLIB_ERR_SET(errno == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    return 0;
}

int SyncTimeSet(KEST_SHARE_DB *db, time_t written)
{
    if (QLIBCBdbConfSyncTimeSet(db->pDb, static_cast<int>(written)) != 0) {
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
    kest::core::Replacement out;
    if (!out.Begin(KEST_SMB_CONF) || out.Out() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    time_t written = 0;
    if (DumpRecords(pDb->pDb, out.Out()) != 0 || Finish(out, &written) != 0) {
        return -1;
    }
    int rc = SyncTimeSet(pDb, written);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d ShareDbConfSyncTimeSet() failed! kesterr=0x%04X", QLIBCErrGet());
    }
    return rc;
}
