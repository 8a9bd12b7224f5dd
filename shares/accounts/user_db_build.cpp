/*
 * Fills the databases of an open user set from the account files. KESTUserDBBuild goes through
 * passwd, the next-uid step, the LDAP names, then the shadow, settings, smb and privilege files,
 * and last the sync times. The passwd names are also gathered in a StoredNames object, which is
 * stored once the LDAP step is over. A failed step ends the build with -1, except for the LDAP
 * list, whose failure is just logged.
 */
#include <cerrno>
#include <string>
#include <vector>

#include "account_build.h"
#include "account_sources.h"
#include "account_stored_names.h"
#include "account_euid.h"
#include "account_files.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "qlib_szlist.h"

using kest::shares::kAppPrivilegeFile;
using kest::shares::kPasswdFile;
using kest::shares::kShadowFile;
using kest::shares::kSmbPasswdFile;
using kest::shares::kUserConfFile;

namespace {

using kest::shares::LineFile;

// Every passwd line under its name, and its uid pointing at the name.
int UserDBPasswdBuild(QLIBBDB *nameDb, QLIBBDB *uidDb, kest::shares::StoredNames &names)
{
    QLIB_ARG_CHECK(nullptr != nameDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != uidDb, 0, -1);
    LineFile file(kPasswdFile);
    if (!file.Opened()) {
        return -1;
    }
    std::string line;
    std::vector<std::string> fields;
    while (file.NextRecord(line, fields)) {
        // A line without name, password, uid and gid is skipped, whereas a uid that cannot be
        // parsed fails the whole build.
        if (fields.size() < 4) {
            continue;
        }
        std::string upper;
        if (!kest::shares::UpperName(fields[0].c_str(), upper)) {
            return -1;
        }
        uint32_t uid = 0;
        if (!kest::shares::ParseId(fields[2], uid)) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
        // The uid leads to the upper form of the name, which is the key of the name database, so
        // KESTUserDBGetByUid can go straight on to KESTUserDBGet. The key length 17 must agree
        // with the size that lookup uses. The value includes its NUL: ANN is stored as 4 bytes.
        if (kest::shares::SetText(nameDb, upper, line) != 0 ||
            QLIBCBdbSet(uidDb, kest::shares::IdKey(uid).data(), 17, upper.c_str(),
                        upper.size() + 1) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
            return -1;
        }
        // The spelling from the file goes along, since the upper form no longer shows it.
        names.Add(upper, fields[0]);
    }
    // Leaving the loop is not yet success: a file not read to its end fails the build.
    return file.ReadToEnd("%s:%d feof failed. errno=%d/%m") ? 0 : -1;
}

int UserDBNextUidBuild(QLIBBDB *uidDb)
{
    QLIB_ARG_CHECK(nullptr != uidDb, 0, -1);
    return kest::shares::NextIdBuild(uidDb, kUserConfFile, "_@UID__INDEX@_", 1024, 5120,
                                     "#CURRENT_UID");
}

// Each line's later fields, decoded, as a byte-sorted list under its name.
int UserDBAppPrivBuild(QLIBBDB *appDb)
{
    QLIB_ARG_CHECK(nullptr != appDb, 0, -1);
    LineFile file(kAppPrivilegeFile);
    if (!file.Opened()) {
        return -1;
    }
    std::string line;
    std::vector<std::string> fields;
    while (file.NextRecord(line, fields)) {
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        if (list == nullptr) {
            return -1;
        }
        bool complete = true;
        // Field 0 is the key, so the list starts at field 1: a line photo:b:a gives the list a, b
        // under photo. The key is used as written, not in its upper form.
        for (size_t i = 1; i < fields.size() && complete; ++i) {
            // Room for the field at its full encoded length, plus the NUL.
            std::string decoded(fields[i].size() + 1, '\0');
            int length = QLIBCStrDecodeColon(fields[i].c_str(), decoded.data(),
                                             static_cast<int>(decoded.size()));
            complete = length >= 0 && QLIBCSzListPush(&list, decoded.c_str()) >= 0;
        }
        if (!complete) {
            QLIB_LOG(LOG_ERR, "%s:%d reallocf failed.");
        }
        QLIBCSzListSetSortMode(list, QLIB_SZLIST_SORTED);
        QLIBCListDBSetEx(appDb, fields[0].c_str(), list, 0);
        QLIBCSzListFree(list);
    }
    return 0;
}

// A failed step ends the build with its log line.
bool Step(int rc, const char *failedLog)
{
    if (rc != 0) {
        // The file and line logged are those of this call whichever step failed, so the message
        // text has to name the step. It must take a string, an int and the error code, in that
        // order.
        QLIBCLog(LOG_ERR, failedLog, QLIB_SOURCE_FILE, __LINE__, QLIBCErrGet());
    }
    return rc == 0;
}

}  // namespace

int KESTUserDBBuild(KEST_USER_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    // This object and the snapshots live until the function returns, so they span the reading of
    // the sources as well as the storing of the sync times.
    kest::shares::RootEuid root;
    kest::shares::SourceSnapshots sources(
        {kPasswdFile, kShadowFile, kUserConfFile, kSmbPasswdFile, kAppPrivilegeFile});
    // A null pName passes here but is refused by UserDBPasswdBuild, so such a handle still fails.
    if (pDb->pName != nullptr && kest::shares::StoreSetId(pDb->pName) != 0) {
        return -1;
    }
    kest::shares::StoredNames names(pDb->pName);
    // The uid entries of passwd go in before the next-uid step works on the same database; the
    // chain stops at the first failure.
    if (!Step(UserDBPasswdBuild(pDb->pName, pDb->pUid, names),
              "%s:%d UserDBPasswdBuild() failed! kesterr=0x%04X") ||
        !Step(UserDBNextUidBuild(pDb->pUid), "%s:%d UserDBNextUidBuild() failed! kesterr=0x%04X")) {
        return -1;
    }
    // The list is optional: without it the set is still built from the local files.
    if (UserDBLDAPBuild(pDb->pName) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d UserDBLDAPBuild() failed! KestErr=" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        kest::shares::LogLdapListFailure();
    }
    if (pDb->pName != nullptr && names.Store() != 0) {
        return -1;
    }
    // The sync times come last, so a build that broke off earlier does not mark its databases with
    // the times of their sources.
    if (!Step(UserDBGetLineBuild(pDb->pShadow, kShadowFile, ":"),
              "%s:%d UserDBGetLineBuild() failed! kesterr=0x%04X") ||
        !Step(UserDBGetLineBuild(pDb->pMisc, kUserConfFile, ":"),
              "%s:%d UserDBGetLineBuild() failed! kesterr=0x%04X") ||
        !Step(UserDBGetLineBuild(pDb->pSmb, kSmbPasswdFile, ":"),
              "%s:%d UserDBGetLineBuild() failed! kesterr=0x%04X") ||
        !Step(UserDBAppPrivBuild(pDb->pAppPrivilege),
              "%s:%d UserDBAppPrivBuild() failed! kesterr=0x%04X") ||
        !Step(UserDbConfSyncTimeSet(pDb), "%s:%d UserDbConfSyncTimeSet() failed! kesterr=0x%04X")) {
        return -1;
    }
    return 0;
}
