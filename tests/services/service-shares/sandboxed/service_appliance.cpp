/*
 * Puts fixed account files and an smb.conf at the real system paths, replacing what is there, so
 * callers must run inside the sandbox.
 */
#include "service_appliance.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "support/appliance/appliance.h"

namespace kest::test {

void WriteAccounts()
{
    WriteFile("/etc/passwd",
              "root:x:0:0:root:/root:/bin/sh\n"
              "alice:x:1026:100::/var/services/homes/alice:/sbin/nologin\n"
              "bob:x:1027:100::/volume1/bob:/sbin/nologin\n"
              "eve:x:1028:100::/var/services/homes/eve:/sbin/nologin\n");
    // The 1 in eve's eighth field is the expiry, counted in days from 1 January 1970.
    WriteFile("/etc/shadow",
              "root:*:18000:0:99999:7:::\n"
              "alice:*:18000:0:99999:7:::\n"
              "bob:*:18000:0:99999:7:::\n"
              "eve:*:18000:0:99999:7::1:\n",
              0600);
    WriteFile("/etc/group", "users:x:100:alice,bob,eve\n");
    WriteFile("/etc/group_desc", "users:Every user\n");
    WriteFile("/etc/kestuser.conf", "#$_@UID__INDEX@_$1030$\nalice:0\nbob:0\neve:0\n");
    WriteFile("/etc/kestappprivilege.conf", "");
    WriteFile("/usr/kest/etc/private/smbpasswd", "", 0600);
}

void WriteSmbConf(const std::string &shares)
{
    // Moves on 10 seconds with each call, so two writes within the same second still get different
    // times. The stamp is set after the write, which would otherwise reset it to now.
    static time_t when = 1600000000;
    const char *conf = "/usr/kest/etc/smb.conf";
    WriteFile(conf, "[global]\n\tworkgroup=WORKGROUP\n" + shares);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    when += 10;
    utimensat(AT_FDCWD, conf, times, 0);
}

}  // namespace kest::test
