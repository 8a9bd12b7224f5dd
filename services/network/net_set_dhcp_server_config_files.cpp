/*
 * Writes the two files of a DHCP server, named by interface and tag: .info says whether it is
 * enabled, and .conf holds its range and options. The whole record is checked before the directory
 * is made or a file is touched. Each file's text is built in memory and put in place by
 * WriteWhole, .info first. The result is 1 for success and 0 for failure.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>

#include "file_io.h"
#include "file_replace.h"
#include "kest_net_interface.h"
#include "net_names.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "settings-files/replacement_commit.h"

namespace {

// What may stand in the files: names that may form their paths, IPv4
// addresses, a search list on one line.
bool Writable(const KEST_DHCP_SERVER_CONF &s)
{
    using kest::services::Ipv4TextIsValid;
    using kest::services::NetNameIsSafe;
    // strnlen gives the full field size when the NUL is missing, which the test on search below
    // refuses. A line break in the list would start a new directive in the file.
    size_t search = strnlen(s.szDomainSearch, sizeof s.szDomainSearch);
    return NetNameIsSafe(s.szInterface, sizeof s.szInterface, KEST_CHECK_SITE) &&
           NetNameIsSafe(s.szTag, sizeof s.szTag, KEST_CHECK_SITE) &&
           Ipv4TextIsValid(s.szRangeStart, sizeof s.szRangeStart) &&
           Ipv4TextIsValid(s.szRangeEnd, sizeof s.szRangeEnd) &&
           Ipv4TextIsValid(s.szMask, sizeof s.szMask) &&
           Ipv4TextIsValid(s.szRouter, sizeof s.szRouter) &&
           Ipv4TextIsValid(s.szDNS1, sizeof s.szDNS1) &&
           (s.szDNS2[0] == '\0' || Ipv4TextIsValid(s.szDNS2, sizeof s.szDNS2)) &&
           search < sizeof s.szDomainSearch &&
           std::string(s.szDomainSearch, search).find_first_of("\r\n") == std::string::npos;
}

// Expects a record that Writable has accepted, since the texts are printed as they stand. The
// range sets the tag and the options name it, which ties them together: tag lan with 3600 seconds
// gives a range that starts with set:lan and ends with 3600.
std::string Content(const KEST_DHCP_SERVER_CONF &s)
{
    char line[4096 + 128];
    std::string content;
    snprintf(line, sizeof line, "%s=%s\n", "interface", s.szInterface);
    content += line;
    snprintf(line, sizeof line, "dhcp-range=set:%s,%s,%s,%s,%d\n", s.szTag, s.szRangeStart,
             s.szRangeEnd, s.szMask, s.leaseSeconds);
    content += line;
    snprintf(line, sizeof line, "dhcp-option=tag:%s,%s,%s\n", s.szTag, "option:router", s.szRouter);
    content += line;
    if (s.szDomainSearch[0] != '\0') {
        snprintf(line, sizeof line, "dhcp-option=tag:%s,%s,%s\n", s.szTag, "option:domain-search",
                 s.szDomainSearch);
        content += line;
    }
    // Both branches leave the DNS directive in the buffer, and the return appends it.
    if (s.szDNS2[0] == '\0') {
        snprintf(line, sizeof line, "dhcp-option=tag:%s,%s,%s\n", s.szTag, "option:dns-server",
                 s.szDNS1);
    } else {
        snprintf(line, sizeof line, "dhcp-option=tag:%s,%s,%s,%s\n", s.szTag, "option:dns-server",
                 s.szDNS1, s.szDNS2);
    }
    return content + line;
}

// Replaces the file whole, so the server never reads a torn one: false,
// logged, when it cannot.
bool WriteWhole(const std::string &path, const std::string &content)
{
    kest::core::Replacement file;
    if (!file.Begin(path)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open file [%s].", path.c_str());
        return false;
    }
    // The commit runs only after all the content is written, so a failed write leaves the old file
    // in place.
    if (!kest::core::WriteAll(file.Fd(), content) ||
        kest::services::CommitReplacement(file) != kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write file [%s].", path.c_str());
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

}  // namespace

int QLIBNetSetDHCPServerConfigFiles(const KEST_DHCP_SERVER_CONF *pSettings, int enable)
{
    if (pSettings == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Checked even when disabling, since the interface and tag form the paths in either case.
    if (!Writable(*pSettings)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (QLIBCProcExec("/bin/mkdir", "-p", KEST_NET_DHCPD_DIR, nullptr, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir [%s]", KEST_NET_DHCPD_DIR);
        return 0;
    }
    // Interface eth0 with tag lan gives dhcpd-eth0-lan.info and dhcpd-eth0-lan.conf.
    const std::string base = std::string(KEST_NET_DHCPD_DIR) + "/dhcpd-" + pSettings->szInterface +
                             "-" + pSettings->szTag;
    char info[32];
    snprintf(info, sizeof info, "%s=\"%s\"\n", "enable", enable ? "yes" : "no");
    if (!WriteWhole(base + ".info", info)) {
        return 0;
    }
    // Disabling writes no .conf, so an earlier one stays as it was.
    if (enable && !WriteWhole(base + ".conf", Content(*pSettings))) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set config file of dhcp server [%s].",
                 (base + ".conf").c_str());
        return 0;
    }
    return 1;
}
