/*
 * Tells whether the daemon that serves SFTP is alive; a failed config read or a disabled service
 * gives 0.
 */
#include "kest_ftp.h"
#include "service-control/process_pattern.h"
#include "qlib_log.h"
#include "qlib_proc.h"

int KESTSFTPIsRunning(void)
{
    KEST_SFTP_CONF config;
    if (KESTSFTPConfigGet(KEST_SFTP_CONF_SETTINGS, &config) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to get SFTP original config.");
        return 0;
    }
    int running = 0;
    if (config.enabled == 1) {
        // On port 22 the SSH daemon serves SFTP itself.
        const char *server = config.port == 22 ? "sshd" : "sftpd";
        // With port 22 the answer is about sshd as a whole, not about SFTP sessions.
        running = QLIBCProcIsAlive(kest::services::ProgramPattern(server).c_str());
    }
    KESTSFTPConfigFree(&config);
    return running;
}
