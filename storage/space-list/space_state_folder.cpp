/*
 * Opens the state folder and the files in it, checking the folder through its open descriptor so
 * that the object judged is the one used.
 */
#include "space_state_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"
#include "shared_names.h"
#include "unique_fd.h"

namespace kest::storage {

int OpenStateFolder()
{
    kest::base::UniqueFd folder(kest::core::OpenPeerFolder(SPACE_TMP_FOLDER));
    if (!folder.Valid()) {
        if (errno != ENOENT) {
            errno = EPERM;  // a link, a file, a FIFO...
        }
        return -1;
    }
    struct stat st;
    // Mode 0755 passes; 0775 fails on the group write bit.
    if (fstat(folder.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || !kest::core::OwnedByUs(st) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EPERM;
        return -1;
    }
    // Ownership passes to the caller, who has to close the descriptor.
    return folder.Release();
}

int OpenStateFile(const char *name)
{
    kest::base::UniqueFd folder(OpenStateFolder());
    return folder.Valid() ? kest::core::OpenSharedReadAt(folder.Get(), name) : -1;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace kest::storage
