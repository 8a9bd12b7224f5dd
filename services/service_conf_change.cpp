/*
 * Groundwork for changing service configuration: it lists the paths a change touches, each paired
 * with a temporary name, and removes, copies or moves such paths. ChangeTargets turns the option's
 * flags into that list. ChangeCopy clears its destination through ChangeRemove before it runs mv
 * or cp, so the destination is replaced and not merged into.
 */
#include "service_conf_change.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "service_conf_text.h"

namespace kest::services {

// Adds to the list without clearing it. On bad options it returns false before anything is added;
// a configuration target needs at least one of the two low conf_dir bits as well.
bool ChangeTargets(const KEST_SERVICE_CONF_SET_INFO *option, std::vector<ChangeTarget> *targets)
{
    if (option == nullptr || (option->target_flags & 0xF) == 0 ||
        ((option->target_flags & KEST_SERVICE_TARGET_CONF) && (option->conf_dir & 3) == 0)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    // The process id keeps the temporary names of two running processes apart: in process 4321
    // "/etc/firewall" is paired with "/etc/firewall.tmp.4321", beside the original.
    const std::string suffix = ".tmp." + std::to_string(getpid());
    auto add = [&](const char *target) { targets->push_back({target, target + suffix}); };
    // The directory the writer writes into: the system one whenever bit 0x1 is set.
    if (option->target_flags & KEST_SERVICE_TARGET_CONF) {
        add(option->conf_dir & KEST_SERVICE_DIR_SYS ? KEST_SERVICE_CONF_SYS_DIR : KEST_SERVICE_CONF_LOCAL_DIR);
    }
    if (option->target_flags & KEST_SERVICE_TARGET_FIREWALL) {
        add("/etc/firewall");
    }
    if (option->target_flags & KEST_SERVICE_TARGET_ROUTER) {
        add(KEST_PORTFORWARD_RULES);
    }
    return true;
}

int ChangeRemove(const std::string &path)
{
    struct stat info;
    // lstat doesn't follow links, so a dangling link is still found and removed as a link. A path
    // that can't be examined counts as already gone.
    if (lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    int status = QLIBCProcExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    if (status != 0) {
        // A positive status gets the removal error code; a negative one keeps the error already
        // set.
        if (status > 0) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s" QLIB_ERR_FMT, path.c_str(), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int ChangeCopy(const std::string &sourceText, const std::string &destinationText, bool move)
{
    const std::string source = Trimmed(sourceText);
    const std::string destination = Trimmed(destinationText);
    if (source.empty() || destination.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat info;
    // Checked before the destination is removed, so a wrong source path doesn't cost the existing
    // data. stat follows links, so a link to a file or folder is accepted and a dangling one is
    // not.
    if (stat(source.c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        QLIB_LOG(LOG_ERR, "%s:%d Source path is not valid (src path: %s)" QLIB_ERR_FMT, source.c_str(),
                 QLIB_ERR_ARGS);
        return -1;
    }
    if (S_ISREG(info.st_mode) && destination.back() == '/') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d source/target must both be folder or file" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // If the destination were an existing folder, mv and cp would put the source inside it:
    // "/a/conf" onto "/b/conf" would end up as "/b/conf/conf". Once this succeeds the old content
    // is gone, whatever the command below returns.
    if (ChangeRemove(destination) < 0) {
        return -1;
    }
    int status = move ? QLIBCProcExec("/bin/mv", "-f", source.c_str(), destination.c_str(), nullptr)
                      : QLIBCProcExec("/bin/cp", "-rf", source.c_str(), destination.c_str(), nullptr);
    if (status != 0) {
        if (status > 0) {
            QLIB_ERR_SET(move ? QLIB_ERR_MOVE_FAILED : QLIB_ERR_COPY_FAILED);
        }
        QLIB_LOG(LOG_ERR, move ? "%s:%d Failed to mv -f %s %s" QLIB_ERR_FMT : "%s:%d Failed to cp -rf %s %s" QLIB_ERR_FMT,
                 source.c_str(), destination.c_str(), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace kest::services
