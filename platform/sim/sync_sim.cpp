// The sync fault marks: "<device> <errno> <scope>" lines in the file-system
// simulation's folder, replaced whole by a rename.

#include "plat_sync_sim.h"
#include "sync_sim_device.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "errno_keeper.h"
#include "plat_fs_sim.h"

namespace {

std::string SyncFaultsFile()
{
    return kest::fssim::StateDir() + "/sync-faults";
}

struct SyncFault {
    unsigned long long device = 0;
    int error = 0;
    int scope = 0;  // a kest::syncsim::SyncScope
};

// A missing file gives an empty list, and reading stops at the first entry that does not parse.
std::vector<SyncFault> ReadSyncFaults()
{
    std::vector<SyncFault> faults;
    std::ifstream in(SyncFaultsFile());
    for (SyncFault fault; in >> fault.device >> fault.error >> fault.scope;) {
        faults.push_back(fault);
    }
    return faults;
}

}  // namespace

namespace kest::syncsim {

int MarkedSyncError(int fd)
{
    // Without a mark file no sync is to fail, and the descriptor need not be examined.
    if (access(SyncFaultsFile().c_str(), F_OK) != 0) {
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return 0;
    }
    // The scope tells folders from everything else, so whatever is not a folder counts as a file.
    bool folder = S_ISDIR(st.st_mode);
    for (const SyncFault &fault : ReadSyncFaults()) {
        bool inScope = fault.scope == static_cast<int>(SyncScope::kAll) ||
                       (fault.scope == static_cast<int>(SyncScope::kFolders) && folder) ||
                       (fault.scope == static_cast<int>(SyncScope::kFiles) && !folder);
        if (fault.device == st.st_dev && inScope) {
            return fault.error;
        }
    }
    return 0;
}

// Marks the device that holds the path, or the block device that the path names. An error of 0
// removes its mark.
int FailSyncs(const std::string &path, int error, SyncScope scope)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    // The st_dev of a block device node belongs to the file system the node lies in. Files on the
    // device itself carry its st_rdev, which is what MarkedSyncError compares.
    if (S_ISBLK(st.st_mode)) {
        st.st_dev = st.st_rdev;
    }
    if (mkdir(fssim::StateDir().c_str(), 0755) != 0 && errno != EEXIST) {
        return -1;
    }
    std::ostringstream text;
    // The marks of other devices are kept and this device's old one is dropped, so the new mark
    // replaces it.
    for (const SyncFault &fault : ReadSyncFaults()) {
        if (fault.device != st.st_dev) {
            text << fault.device << ' ' << fault.error << ' ' << fault.scope << '\n';
        }
    }
    if (error != 0) {
        text << static_cast<unsigned long long>(st.st_dev) << ' ' << error << ' '
             << static_cast<int>(scope) << '\n';
    }
    const std::string content = text.str();
    const std::string temp = SyncFaultsFile() + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close stands first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), SyncFaultsFile().c_str()) != 0) {
        // Keeps the errno of the failed step while the temporary file is removed.
        kest::base::ErrnoKeeper keep;
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

}  // namespace kest::syncsim
