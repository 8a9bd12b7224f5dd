/*
 * The public helpers here first pass their path to CheckSysPath, which throws before anything on
 * disk changes, and only then write, create, link or remove.
 */
#include "support/devices/sys_tree.h"

#include <filesystem>
#include <stdexcept>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

void CheckSysPath(const std::string &path)
{
    if (!InSandbox()) {
        throw std::runtime_error("a /sys fixture outside the sandbox: " + path);
    }
    // rfind from position 0 tests only the start of the string; the trailing slash means that
    // "/sys" by itself is refused.
    if (path.rfind("/sys/", 0) != 0 || path.find("/../") != std::string::npos) {
        throw std::runtime_error("not a path under /sys: " + path);
    }
}

}  // namespace

void SysAttributeWrite(const std::string &path, const std::string &text)
{
    CheckSysPath(path);
    WriteFile(path, text);
}

void SysDirMake(const std::string &path)
{
    CheckSysPath(path);
    // 0755 whatever the umask, as the kernel's own folders are.
    sandbox::MakeDirs(path);
}

void SysLinkMake(const std::string &path, const std::string &target)
{
    CheckSysPath(path);
    std::filesystem::path link(path);
    sandbox::MakeDirs(link.parent_path().string());
    // create_symlink fails on a name that exists, and remove_all takes an old link away without
    // following it.
    std::filesystem::remove_all(link);
    std::filesystem::create_symlink(target, link);
}

void SysRemove(const std::string &path)
{
    CheckSysPath(path);
    std::filesystem::remove_all(path);
}

}  // namespace kest::test
