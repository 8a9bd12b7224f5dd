/*
 * Turns the building files in the state folder into a list of SPACE_BUILD_INFO records, one for
 * each build whose process still runs. Each matching file name gives a pid and a file number;
 * files of ended processes are deleted, the others are read into a hash and copied to a new record
 * through kKeys. The hash and the key list serve all files, so the hash is emptied before each
 * read. The caller's pointer is set only after the whole folder went through, and any failure
 * frees the records made so far.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "file_trust.h"
#include "kest_space_list.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "qlib_str.h"
#include "qlib_szhash.h"
#include "space_state_folder.h"
#include "sz_owners.h"
#include "unique_fd.h"

namespace {

// Takes the leading number and ignores what follows; text without a number gives 0.
int Decimal(const char *value)
{
    return static_cast<int>(strtol(value, nullptr, 10));
}

// The array is passed by reference so that its size N is known here; longer values are cut to N -
// 1 characters.
template <size_t N>
void Text(char (&field)[N], const char *value)
{
    snprintf(field, N, "%s", value);
}

// The list must exist already, as KESTSpaceBuildFileObjectAlloc makes it. A value that cannot be
// split is only logged, and the record is kept.
void List(PQLIBSZLIST *list, const char *value)
{
    if (QLIBCStrTok(value, ",", list) < 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to QLIBCStrTok, val='%s'", value);
    }
}

// The keys of a building file, in the order the record is filled.
struct Key {
    const char *name;
    void (*fill)(SPACE_BUILD_INFO &info, const char *value);
};

// The table serves twice: its names tell the reader which keys to look for, and its functions fill
// the record. A new key needs one row here.
const Key kKeys[] = {
    {"pid", [](SPACE_BUILD_INFO &b, const char *v) { b.pid = Decimal(v); }},
    {"path", [](SPACE_BUILD_INFO &b, const char *v) { Text(b.szSpacePath, v); }},
    {"space_type", [](SPACE_BUILD_INFO &b, const char *v) { b.spaceType = Decimal(v); }},
    {"device_type", [](SPACE_BUILD_INFO &b, const char *v) { b.deviceType = Decimal(v); }},
    {"step", [](SPACE_BUILD_INFO &b, const char *v) { b.step = Decimal(v); }},
    {"build_task", [](SPACE_BUILD_INFO &b, const char *v) { b.buildTask = Decimal(v); }},
    {"is_add_spare", [](SPACE_BUILD_INFO &b, const char *v) { b.addSpare = Decimal(v); }},
    {"pool_path", [](SPACE_BUILD_INFO &b, const char *v) { Text(b.szPoolPath, v); }},
    {"building_devices", [](SPACE_BUILD_INFO &b, const char *v) { List(&b.pBuildingDevices, v); }},
    {"disks", [](SPACE_BUILD_INFO &b, const char *v) { List(&b.pDisks, v); }},
    {"raid_level", [](SPACE_BUILD_INFO &b, const char *v) { b.raidLevel = Decimal(v); }},
    {"reuse_space_id", [](SPACE_BUILD_INFO &b, const char *v) { Text(b.szReuseSpaceId, v); }},
    {"target_space_path", [](SPACE_BUILD_INFO &b, const char *v) { Text(b.szTargetSpacePath, v); }},
};

}  // namespace

int KESTSpaceBuildFileGet(SPACE_BUILD_INFO **ppList)
{
    // The caller's pointer must come in as null, so an existing list is never overwritten and
    // lost.
    if (ppList == nullptr || *ppList != nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The folder is used through its descriptor alone: its files are read and
    // removed there, whatever its name holds meanwhile.
    kest::base::UniqueFd folder(kest::storage::OpenStateFolder());
    if (!folder.Valid()) {
        // No folder means no build is running: success, with the list left null.
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to access /tmp/space, errno=%m");
        QLIB_LOG(LOG_ERR, "%s:%d " SPACE_TMP_FOLDER
                          " is not root's alone: its building files are "
                          "not read");
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // the folder's own stays open for unlinkat and the reads.
    kest::base::UniqueFd listed(fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    kest::base::OwnedPtr<DIR, closedir> dir(listed.Valid() ? fdopendir(listed.Get()) : nullptr);
    if (dir) {
        // The stream owns the duplicate from here; keeping it in listed too would close it twice.
        listed.Release();
    } else {
        // Kept aside and put back so that the log's %m names the fdopendir failure.
        int error = errno;
        QLIB_ERR_SET(error == ENOENT ? QLIB_ERR_FILE_NOT_FOUND : QLIB_ERR_OPEN_FAILED);
        errno = error;
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc open dir %s, errno=%m", SPACE_TMP_FOLDER);
        return -1;
    }
    kest::core::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    kest::core::SzListPtr keys(QLIBCSzListAlloc(1024));
    if (!hash || !keys) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc hash, kest_err = 0x%X", QLIBCErrGet());
        return -1;
    }
    for (const Key &key : kKeys) {
        int pushed = QLIBCSzListPush(kest::base::Out(keys), key.name);
        if (pushed < 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc hash, kest_err = 0x%X", QLIBCErrGet());
            return -1;
        }
    }
    SPACE_BUILD_INFO *builds = nullptr;
    auto fail = [&builds]() {
        KESTSpaceBuildFileObjectFree(builds);
        return -1;
    };
    while (struct dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        int pid = 0;
        int fileNum = 0;
        // Both numbers must be there: space_building_120_3 gives pid 120 and file 3, while
        // space_building_120 converts only one and is skipped.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            sscanf(name, "space_building_%d_%d", &pid, &fileNum) != 2) {
            continue;
        }
        std::string path = std::string(SPACE_TMP_FOLDER "/") + name;  // as the log names it
        if (!QLIBCProcIsAliveByPid(pid)) {
            // The build ended without cleaning up after itself.
            unlinkat(folder.Get(), name, 0);
            continue;
        }
        // Without this a key absent from this file would take the value of the file read before.
        hash.reset(QLIBCSzHashClear(hash.release()));
        // Only a file of root's own is a build: a link or a FIFO root's
        // folder should never hold fails the read like an unreadable file.
        kest::base::UniqueFd file(kest::core::OpenSharedReadAt(folder.Get(), name));
        int read = -1;
        if (file.Valid()) {
            // Reads through the descriptor just opened, not the name, so what was checked at
            // opening is what gets read.
            read = QLIBCFileGetKeys(kest::storage::DescriptorPath(file.Get()).c_str(), keys.get(),
                                    kest::base::Out(hash), "=");
        } else {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        }
        // A file that yields no key at all fails the call just like a read error.
        if (read <= 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc open %s, errno=%m", path.c_str());
            if (QLIBCErrGet() == QLIB_ERR_OPEN_FAILED) {
                QLIBCErrSetCode(QLIB_ERR_FILE_NOT_FOUND);
            }
            // A partial list of builds would show spaces as they are not.
            return fail();
        }
        SPACE_BUILD_INFO *info = KESTSpaceBuildFileObjectAlloc();
        if (info == nullptr) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc space building object, errno=%m");
            return fail();
        }
        for (const Key &key : kKeys) {
            // A key the file lacks leaves its field as the allocation made it, zero or an empty
            // list.
            if (const char *value = QLIBCSzHashGetValue(hash.get(), key.name)) {
                key.fill(*info, value);
            }
        }
        // The file number comes from the file's name; the pid field is filled from the file's own
        // pid key.
        info->fileNum = fileNum;
        KESTSpaceBuildFileObjectPush(&builds, info);
    }
    *ppList = builds;
    return 0;
}
