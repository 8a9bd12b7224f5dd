/*
 * Asks for one reload of AFP, Samba, FTP, NFS and SFTP together, their flags joined in one mask.
 */
#include "kest_net_service.h"

int KESTServiceFileServiceReload(void)
{
    return QLIBNetService(KEST_SERVICE_AFP | KEST_SERVICE_SAMBA | KEST_SERVICE_FTP |
                              KEST_SERVICE_NFS | KEST_SERVICE_SFTP,
                          KEST_SERVICE_RELOAD, nullptr);
}
