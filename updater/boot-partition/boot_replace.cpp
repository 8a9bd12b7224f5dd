#include "boot_replace.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_sync.h"

namespace updt::boot {

std::string TempNameOf(const std::string &target)
{
    return target + ".new";
}

bool PutInPlace(const std::string &target)
{
    const std::string temp = TempNameOf(target);
    if (kest::core::SyncFile(temp) && rename(temp.c_str(), target.c_str()) == 0) {
        return kest::core::SyncFolderOf(target);
    }
    kest::base::ErrnoKeeper keep;
    unlink(temp.c_str());
    return false;
}

bool ReplaceByCopy(const std::string &source, const std::string &target,
                   const kest::core::RunOptions &options)
{
    const std::string temp = TempNameOf(target);
    // A part left by a cut copy is never taken for the new content.
    unlink(temp.c_str());
    if (!kest::core::Run({"/bin/cp", "-f", source, temp}, options).Succeeded()) {
        unlink(temp.c_str());
        return false;
    }
    return PutInPlace(target);
}

bool WriteInPlace(const std::string &source, const std::string &target,
                  const kest::core::RunOptions &options)
{
    return kest::core::Run({"/bin/cp", "-f", source, target}, options).Succeeded() &&
           kest::core::SyncFile(target) && kest::core::SyncFolderOf(target);
}

}  // namespace updt::boot
