/*
 * Reads the VERSION file of an unpacked package into a version record. The file itself is checked
 * first, then the unique string is read apart from the other fields so that its absence gets a
 * code of its own. FillVersionRecord converts the part shared with an installed system, and the
 * three sizes are added here.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "updt_report.h"
#include "updt_version.h"
#include "version_fields.h"

using kest::updt::VersionField;

namespace {

// A regular file that is not empty and that its owner may read, itself and
// not a link (the folder reached as tree_path.h reaches one).
bool IsVersionFile(const char *szFile)
{
    // StatChild looks the name up in the opened parent folder. The mask compares file type and
    // owner read bit in one step: a regular file with mode 0644 passes, one with mode 0200 does
    // not.
    kest::core::Folder folder;
    std::string name;
    struct stat st;
    return kest::core::OpenTreeParent(szFile, &folder, &name) &&
           folder.StatChild(name.c_str(), &st) && st.st_size > 0 &&
           (st.st_mode & (S_IFMT | S_IRUSR)) == (S_IFREG | S_IRUSR);
}

}  // namespace

int UPDTReadPatchVersion(const char *szDir, UPDT_VERSION_INFO *pInfo, int *pCode)
{
    if (!szDir || !pInfo || !pCode) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    memset(pInfo, 0, sizeof(*pInfo));

    char szFile[512];
    int cbFile = snprintf(szFile, sizeof(szFile), "%s/%s", szDir, "VERSION");
    // A length at or above the buffer size means the path was cut. That is tested before
    // IsVersionFile, so a shortened path is never looked up.
    if (cbFile < 0 || cbFile >= static_cast<int>(sizeof(szFile)) || !IsVersionFile(szFile)) {
        QLIB_LOG(LOG_ERR, "%s:%d the file [%s]", szFile);
        *pCode = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    // A package for no model is refused without a word.
    VersionField unique[] = {{"unique", 33, nullptr, ""}};
    if (!kest::updt::ReadVersionFields(szFile, unique, 1)) {
        *pCode = UPDT_ERR_READ_PATCH_MODEL;
        return -1;
    }
    // The order matters: FillVersionRecord takes entries 0 to 3 by position, and the sizes below
    // are taken from 4 to 6. A new field belongs at the end, with the count passed to
    // ReadVersionFields raised to match.
    VersionField fields[] = {
        {"majorversion", 5, "%s:%d Fail to read new major version", ""},
        {"minorversion", 5, "%s:%d Fail to read new minor version", ""},
        {"buildphase", 17, "%s:%d Fail to read new build phase", ""},
        {"buildnumber", 9, "%s:%d Fail to read new build number", ""},
        {"extractsize", 128, "%s:%d Fail to get patch size", ""},
        {"packageextractsize", 128, "%s:%d Fail to get package size", ""},
        {"indexdbextractsize", 128, "%s:%d Fail to get indexdb size", ""},
    };
    if (!kest::updt::ReadVersionFields(szFile, fields, 7)) {
        *pCode = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    bool valid = kest::updt::FillVersionRecord(pInfo, unique[0].value, fields);
    // strtoll gives 0 for text without a number and stops at the 64-bit limits on overflow, so
    // these sizes can be extreme or negative and their users have to guard their arithmetic.
    pInfo->extractSize = strtoll(fields[4].value, nullptr, 10);
    pInfo->packageExtractSize = strtoll(fields[5].value, nullptr, 10);
    pInfo->indexdbExtractSize = strtoll(fields[6].value, nullptr, 10);
    if (!valid) {
        QLIB_LOG(LOG_ERR, "%s:%d bad buildnumber or version of patch in [%s]: %s, %s, %s", szFile,
                 fields[3].value, fields[0].value, fields[1].value);
        *pCode = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    return 0;
}
