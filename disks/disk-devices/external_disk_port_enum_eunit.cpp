/*
 * Collects the disk names that the SCSI hosts give under kest_device_list in kest_pm_info, and
 * appends them to the caller's buffer. Hosts are visited in sorted order, and one without the key
 * is passed over. With checkOpen set, a disk must also open for reading and writing. Finding no
 * disk returns -1, like a failure, and KESTExternalDiskPortCheck then answers
 * DISK_PORT_TYPE_ESATA.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <unistd.h>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

constexpr const char *kScsiHosts = "/sys/class/scsi_host/";

// The entries of a directory, sorted by name, freed with the object.
class SortedDir {
public:
    explicit SortedDir(const char *path) : count_(scandir(path, &entries_, nullptr, alphasort)) {}
    ~SortedDir()
    {
        // A failed scandir leaves the count at -1, so the loop does not run.
        for (int i = 0; i < count_; ++i) {
            free(entries_[i]);
        }
        free(entries_);
    }
    SortedDir(const SortedDir &) = delete;
    SortedDir &operator=(const SortedDir &) = delete;

    int Count() const { return count_; }
    const char *Name(int i) const { return entries_[i]->d_name; }

private:
    // Must stay declared before count_: members are set up in this order, and a later null would
    // wipe the pointer scandir stored.
    dirent **entries_ = nullptr;
    int count_;
};

bool OpensReadWrite(const char *name)
{
    char device[32];
    snprintf(device, sizeof device, "/dev/%s", name);
    int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

int KESTExternalDiskPortEnumEunit(int checkOpen, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    SortedDir hosts(kScsiHosts);
    if (hosts.Count() < 0) {
        return -1;
    }
    size_t used = 0;
    for (int i = 0; i < hosts.Count(); ++i) {
        if (fnmatch("host*", hosts.Name(i), 0) != 0) {
            continue;
        }
        std::string info = std::string(kScsiHosts) + hosts.Name(i) + "/kest_pm_info";
        char list[256];
        if (QLIBCFileGetKeyValue(info.c_str(), "kest_device_list", list, sizeof list, 0) <= 0) {
            continue;
        }
        // "/dev/sdga,/dev/sdgb": the first piece that is no such name ends it.
        const char *cursor = list;
        char name[16];
        int consumed = 0;
        // %n does not add to sscanf's result, so 1 means a name was read. In the example the first
        // round consumes 9 characters, skips the comma and leaves the cursor on "/dev/sdgb".
        while (sscanf(cursor, "/dev/%15[a-zA-Z]%n", name, &consumed) == 1) {
            cursor += consumed;
            if (*cursor == ',') {
                ++cursor;
            }
            // The cursor has already moved on, so the loop goes on with the next name.
            if (checkOpen != 0 && !OpensReadWrite(name)) {
                continue;
            }
            if (!kest::disks::AppendName(szBuf, static_cast<size_t>(cbBuf), &used, name)) {
                QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
                return -1;
            }
        }
    }
    return used > 0 ? 0 : -1;
}
