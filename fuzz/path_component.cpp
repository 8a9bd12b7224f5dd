// A name from outside that becomes one component of a path. Its first byte
// is the caller's limit, the rest the name, NUL bytes and all. Whatever the
// check lets through names exactly one new entry inside the folder it is put
// in, in the file system itself; whatever it refuses sets the caller's code.

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "owned_ptr.h"
#include "path_name.h"
#include "qlib_err.h"

namespace {

int folder = -1;

// The entries of the folder other than "." and "..".
int EntryCount()
{
    kest::base::OwnedPtr<DIR, closedir> dir(fdopendir(dup(folder)));
    KEST_FUZZ_CHECK(dir.get() != nullptr);
    rewinddir(dir.get());
    int count = 0;
    while (const dirent *entry = readdir(dir.get())) {
        count += strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    folder = open(kest::fuzz::ScratchDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t limit = data[0];
    const std::string name(reinterpret_cast<const char *>(data + 1), size - 1);

    QLIBCErrSetCode(QLIB_ERR_NONE);
    const bool valid =
        kest::core::CheckPathComponent(name, limit, QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE);
    KEST_FUZZ_CHECK(valid == kest::core::IsPathComponent(name, limit));
    KEST_FUZZ_CHECK(QLIBCErrGet() == (valid          ? QLIB_ERR_NONE
                                      : name.empty() ? QLIB_ERR_BAD_PARAMETER
                                                     : QLIB_ERR_BAD_SHARE_NAME));

    // The same name in a field that may hold no NUL: never read past it.
    char field[16];
    memset(field, 'x', sizeof field);
    memcpy(field, name.data(), name.size() < sizeof field ? name.size() : sizeof field);
    const std::string inField(field, strnlen(field, sizeof field));
    KEST_FUZZ_CHECK(
        kest::core::CheckPathField(field, limit, QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE) ==
        (inField.size() < sizeof field && kest::core::IsPathComponent(inField, limit)));

    if (!valid) {
        return 0;
    }
    // One new entry of the folder, never a link followed or a folder climbed.
    KEST_FUZZ_CHECK(name.size() <= limit && name.size() <= NAME_MAX);
    int fd =
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    KEST_FUZZ_CHECK(fd >= 0);
    struct stat made;
    struct stat entry;
    KEST_FUZZ_CHECK(fstat(fd, &made) == 0 &&
                    fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                    made.st_ino == entry.st_ino && made.st_dev == entry.st_dev);
    close(fd);
    KEST_FUZZ_CHECK(EntryCount() == 1);
    KEST_FUZZ_CHECK(unlinkat(folder, name.c_str(), 0) == 0);
    return 0;
}
