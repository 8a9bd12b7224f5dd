/*
 * Starts, stops, restarts or reloads the SFTP server. The first three go to its rc script. Reload
 * reads the configured port and either runs kestsshdutils with --hup or, for a separate server,
 * has HupSessions find the session processes through /proc. CommandLine supplies the text by which
 * HupSessions recognises them.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <string>

#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

constexpr int kCmdlineSize = 1024;

// The command line's first word as a text (its arguments follow after NULs).
std::string CommandLine(const char *path)
{
    FILE *in = fopen(path, "re");
    // A process can end between the glob and this open; the empty text then matches no session.
    if (in == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen [%s]. err=%m", path);
        return "";
    }
    char text[kCmdlineSize + 1] = {};
    size_t read = fread(text, 1, kCmdlineSize, in);
    fclose(in);
    return std::string(text, strnlen(text, read));
}

// HUPs the processes of the separate SFTP server that serve sessions.
int HupSessions()
{
    glob_t found = {};
    int result = glob("/proc/[0-9]*/cmdline", 0, nullptr, &found);
    // GLOB_NOMATCH leaves zero paths, so the loop does nothing and the call succeeds.
    if (result != 0 && result != GLOB_NOMATCH) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to glob. err=%d", result);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        globfree(&found);
        return -1;
    }
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        const char *path = found.gl_pathv[i];
        std::string command = CommandLine(path);
        // Both parts must be in the text: "sftpd: bob@internal-sftp" is signalled, a plain
        // "/usr/bin/sftpd" is not.
        if (command.rfind("sftpd:", 0) != 0 || command.find("internal-sftp") == std::string::npos) {
            continue;
        }
        // atoi stops at the slash, so "/proc/812/cmdline" gives 812.
        int pid = atoi(path + strlen("/proc/"));
        // kill with a pid of 0 would signal the caller's own process group.
        if (pid > 0) {
            kill(pid, SIGHUP);
        }
    }
    globfree(&found);
    return 0;
}

int Reload()
{
    KEST_SFTP_CONF config;
    if (KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS, &config) != 0) {
        return -1;
    }
    int result = 0;
    if (config.port == 22) {
        if (QLIBCProcExec("/usr/kest/bin/kestsshdutils", "--hup", "sftpd", nullptr, nullptr) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed hup SFTP. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            result = -1;
        }
    } else {
        result = HupSessions();
    }
    // Both branches have to come through here, because config owns a copied string.
    KESTSFTPConfigFree(&config);
    return result;
}

}  // namespace

int KESTSFTPServiceAction(int action)
{
    const char *word = nullptr;
    switch (action) {
    case KEST_SFTP_RELOAD:
        return Reload();
    case KEST_SFTP_START:
        word = "start";
        break;
    case KEST_SFTP_STOP:
        word = "stop";
        break;
    case KEST_SFTP_RESTART:
        word = "restart";
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown action: %d", action);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCProcExec("/usr/kest/etc/rc.d/S99sftpd.sh", word, nullptr, nullptr, nullptr) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed restart SFTP. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
