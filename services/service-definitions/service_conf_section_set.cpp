// Writing a service definition: its option and section checked, its keys
// written over the section, and its ports registered with the router
// forwarding.

#include <cerrno>
#include <cstring>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_firewall.h"
#include "kest_port_conflict.h"
#include "kest_service_conf.h"
#include "path_name.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "service_conf_text.h"
#include "sz_owners.h"

using kest::services::IsServiceSectionName;
using kest::core::SzHashPtr;

namespace {

// One line of a section as written to the file, such as title="Web".
constexpr const char *kFormat = "%s=\"%s\"\n";

// Looks for the terminator inside the array only, so a buffer filled to its last byte is refused
// instead of being read past its end.
template <size_t N>
bool Terminated(const char (&text)[N])
{
    return memchr(text, '\0', N) != nullptr;
}

// One component of a path: no "/", not "." or "..".
bool IsFileName(const char *name)
{
    return kest::core::IsPathComponent(name);
}

// Checks the option before anything is touched. The flag fields are bit sets, so 1 to 31 means at
// least one of five bits and none above them.
bool OptionValid(const KEST_SERVICE_CONF_SET_INFO *option)
{
    QLIB_ARG_CHECK(option != nullptr, 0, false);
    QLIB_ARG_CHECK(option->restart_mode >= 1 && option->restart_mode <= 2, option->restart_mode,
                   false);
    QLIB_ARG_CHECK(option->restart_flags >= 1 && option->restart_flags <= 31, option->restart_flags,
                   false);
    QLIB_ARG_CHECK(option->operation >= 1 && option->operation <= 3, option->operation, false);
    QLIB_ARG_CHECK(option->target_flags >= 1 && option->target_flags <= 31, option->target_flags,
                   false);
    QLIB_ARG_CHECK(option->conf_dir >= 1 && option->conf_dir <= 3, option->conf_dir, false);
    // Terminated comes first in each pair, because the name checks read up to the null. The file
    // name must be a single component since it is later joined to the definition directory.
    QLIB_ARG_CHECK(Terminated(option->file_name) && IsFileName(option->file_name), 0, false);
    QLIB_ARG_CHECK(Terminated(option->service_name) && IsServiceSectionName(option->service_name),
                   0, false);
    return true;
}

// Asks for the same parts that KESTServiceConfSectionGet requires: title, desc and destination
// ports. Source ports may be null.
bool SectionValid(const KEST_SERVICE_CONF_SECTION *section)
{
    QLIB_ARG_CHECK(section != nullptr, 0, false);
    QLIB_ARG_CHECK(Terminated(section->id) && IsServiceSectionName(section->id), 0, false);
    QLIB_ARG_CHECK(Terminated(section->desc) && section->desc[0] != '\0', 0, false);
    QLIB_ARG_CHECK(Terminated(section->title) && section->title[0] != '\0', 0, false);
    QLIB_ARG_CHECK(section->dst_ports != nullptr, 0, false);
    return true;
}

// Both halves of a port list as text. The arrays start uninitialised, so Value() may be called
// only after ToText has succeeded.
struct PortTexts {
    char ports[1024];
    char protocols[16];
    // Ports "80,443" with protocols "tcp" give "80,443/tcp".
    std::string Value() const { return std::string(ports) + "/" + protocols; }
};

bool ToText(const KEST_SERVICE_CONF_PORT *list, PortTexts *texts)
{
    if (KESTServiceConfPortsToStr(list, texts->ports, sizeof texts->ports, texts->protocols,
                                  sizeof texts->protocols) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Port to Str fail!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

// The reverse of SplitKey in the reader: "web" and "name" give "web:name", and if either part is
// empty the result is empty, which leaves the key unwritten.
std::string Key(const char *section, const char *name)
{
    return section[0] != '\0' && name[0] != '\0' ? std::string(section) + ":" + name
                                                 : std::string();
}

// Writes the definition's keys over the section of the file as it is.
bool WriteSection(const std::string &path, const KEST_SERVICE_CONF_SET_INFO *option,
                  const KEST_SERVICE_CONF_SECTION *section, const std::string &dst,
                  const std::string &src)
{
    SzHashPtr keys(QLIBCSzHashAlloc(1024));
    if (keys.get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc memory");
        return false;
    }
    // Loading the existing section first keeps the keys that the table below does not name. Zero
    // records is no error: the section is then added as new.
    int found = QLIBCFileGetSection(path.c_str(), option->service_name, kest::base::Out(keys));
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get section(%s) from %s", option->service_name,
                 path.c_str());
        return false;
    }
    const std::string descKey = Key(section->desc_key_section, section->desc_key_name);
    const std::string titleKey = Key(section->title_key_section, section->title_key_name);
    const struct {
        const char *key;
        std::string value;
        bool wanted;
    } pairs[] = {
        {"port_forward", section->port_forward ? "yes" : "no", true},
        {"desc", section->desc, true},
        {"desc_key", descKey, !descKey.empty()},
        {"title", section->title, true},
        {"title_key", titleKey, !titleKey.empty()},
        {"dst.ports", dst, true},
        {"src.ports", src, !src.empty()},
    };
    for (const auto &pair : pairs) {
        // An optional key with no value is passed over, not cleared, so a value already in the
        // section stays.
        if (pair.wanted &&
            QLIBCSzHashSetValue(kest::base::Out(keys), pair.key, pair.value.c_str()) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed ot set %s into Hash", pair.key);
            return false;
        }
    }
    // Other operations end here, with the keys merged in memory but the file's section not
    // written.
    if (option->operation != KEST_SERVICE_OP_WRITE) {
        return true;
    }
    // The section is looked up by service_name but written under section->id, so an existing
    // section can change its name here.
    int written = found > 0 ? QLIBCFileSetSection(path.c_str(), option->service_name, section->id,
                                                  keys.get(), kFormat)
                            : QLIBCFileAddSection(path.c_str(), section->id, keys.get(), kFormat);
    return written >= 0;
}

// Registers the service's ports with the router forwarding.
bool SetRouterRule(const KEST_SERVICE_CONF_SET_INFO *option, const PortTexts &dst)
{
    // The tool is given ranges with a dash: "6881:6889" becomes "6881-6889".
    std::string ports = dst.ports;
    for (char &c : ports) {
        c = c == ':' ? '-' : c;
    }
    const std::vector<std::string> argv = {
        KEST_ROUTER_TOOL,     "--set",
        option->service_name, ports,
        dst.protocols,        option->restart_flags & KEST_SERVICE_RESTART_ROUTER ? "yes" : "no"};
    // This joined text serves only the log; the tool is run from the argument vector.
    const std::string command = kest::core::CommandText(argv);
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // Only a negative exit code fails here. For other codes the tool's output decides.
    if (kest::core::Run(argv, options, &output).ExitCode() < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d popen failed (%s)" QLIB_ERR_FMT, command.c_str(), QLIB_ERR_ARGS);
        return false;
    }
    // A run that prints nothing counts as failed; errno is set by hand so that %m in the log has a
    // matching text.
    if (output.empty()) {
        errno = ENODATA;
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d get line failed: %m" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    // Only the first output line is compared, after trimming, and it must match the whole message.
    if (kest::services::Trimmed(output.substr(0, output.find('\n'))) == "Exceed max router rule") {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Exceed max router rules!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

}  // namespace

// Checks both arguments, turns the ports into text and refuses a port conflict before anything is
// changed. Then it handles the chosen targets in order, definition file, firewall and router, and
// restarts services last, so that they start after the targets are done.
int KESTServiceConfSectionSet(const KEST_SERVICE_CONF_SET_INFO *pOption,
                              const KEST_SERVICE_CONF_SECTION *pSection)
{
    if (!OptionValid(pOption) || !SectionValid(pSection)) {
        return -1;
    }
    PortTexts dst, src;
    if (!ToText(pSection->dst_ports, &dst) ||
        (pSection->src_ports != nullptr && !ToText(pSection->src_ports, &src))) {
        return -1;
    }
    const std::string dstValue = dst.Value();
    // src was filled only if there are source ports, so it is read under the same condition.
    const std::string srcValue = pSection->src_ports != nullptr ? src.Value() : std::string();

    // Must start as null, because the check adds to the list it is given.
    KEST_SERVICE_CONF_PORT *conflicts = nullptr;
    // The service's own name is the skip list, so ports it already holds do not count against it.
    // The target flags also choose which sources are checked.
    int conflict = KESTServiceIsPortConflict(pOption->service_name, dst.ports, dst.protocols,
                                             pOption->target_flags, &conflicts);
    // Freed before the result is looked at, since entries may have been added even when the check
    // returns -1. Only the number matters here.
    KESTServiceConfPortListFree(conflicts);
    if (conflict < 0) {
        return -1;
    }
    if (conflict > 0) {
        QLIB_ERR_SET(QLIB_ERR_PORT_CONFLICT);
        QLIB_LOG(LOG_ERR, "%s:%d Port conflict with existing ports! (port: %s)" QLIB_ERR_FMT,
                 dstValue.c_str(), QLIB_ERR_ARGS);
        return -1;
    }

    std::string created;  // the definition file this write made, removed again on failure
    auto fail = [&]() {
        if (!created.empty()) {
            unlink(created.c_str());
        }
        return -1;
    };
    if (pOption->target_flags & KEST_SERVICE_TARGET_CONF) {
        const char *dir = pOption->conf_dir & KEST_SERVICE_DIR_SYS ? KEST_SERVICE_CONF_SYS_DIR
                                                                   : KEST_SERVICE_CONF_LOCAL_DIR;
        const std::string path = std::string(dir) + "/" + pOption->file_name;
        if (!QLIBCFileExist(path.c_str())) {
            // A failed mkdir is only logged; the touch that follows decides whether the write can
            // go on.
            if (QLIBCProcExec("/bin/mkdir", "-p", dir, nullptr, nullptr) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d %s failed.(errno:%d/%m)",
                         (std::string("/bin/mkdir -p ") + dir).c_str(), errno);
            }
            if (QLIBCFileTouch(path.c_str()) < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to touch %s", path.c_str());
                return -1;
            }
            // Set only when the file did not exist before, so fail() never deletes a definition
            // file that was already there.
            created = path;
        }
        if (!WriteSection(path, pOption, pSection, dstValue, srcValue)) {
            return fail();
        }
    }
    if ((pOption->target_flags & KEST_SERVICE_TARGET_FIREWALL) &&
        KESTFWServCheckExist(pOption->service_name) < 0) {
        return fail();
    }
    if ((pOption->target_flags & KEST_SERVICE_TARGET_ROUTER) && !SetRouterRule(pOption, dst)) {
        return fail();
    }
    // In the other restart mode nothing is restarted here. A failed restart also removes a newly
    // created file.
    if (pOption->restart_mode == KEST_SERVICE_RESTART_FLAGS &&
        KESTServiceConfServRestart(pOption->restart_flags) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Restart service fail" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return fail();
    }
    return 0;
}
