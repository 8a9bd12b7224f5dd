/*
 * Puts one program under each storage tool's path and steers it through small files. Each tool
 * call is a process of its own, so the setters leave canned texts, fates and the call count at
 * paths that the program looks up when it runs. A setting therefore lasts until it is overwritten.
 */
#include "support/stand-ins/standin_storage.h"

#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_storage_forms.h"

namespace kest::test {

void InstallStorageStandIns()
{
    std::string program = ReadFile(KEST_BIN_DIR "/kest-storage");
    for (const char *path :
         {"/sbin/mdadm", "/sbin/vgs", "/sbin/pvs", "/sbin/lvs", "/sbin/dmsetup", "/sbin/vgchange",
          "/sbin/pvcreate", "/sbin/pvremove", "/sbin/vgextend", "/sbin/vgremove", "/sbin/lvextend",
          "/sbin/lvremove", "/sbin/lvm", "/bin/umount"}) {
        WriteFile(path, program, 0755);
    }
}

void SetCannedOutput(const std::string &program, const std::string &text)
{
    WriteFile(standin::CannedOutputPath(program), text);
}

void SetStorageFate(const std::string &program, const std::string &words, StandInFate fate)
{
    std::string rules = Exists(standin::FatesPath()) ? ReadFile(standin::FatesPath()) : "";
    // For example "mdadm 1 0 -f /dev/sdb": program, status, signal, words. Appending keeps earlier
    // rules ahead, and the first match wins.
    rules += program + " " + std::to_string(fate.exitStatus) + " " + std::to_string(fate.signal) +
             (words.empty() ? "" : " " + words) + "\n";
    WriteFile(standin::FatesPath(), rules);
}

void ClearStorageFates()
{
    WriteFile(standin::FatesPath(), "");
}

void SetStorageFateAtCall(unsigned nth, StandInFate fate)
{
    // Restarting the count makes nth relative to this call. An empty rule file switches the
    // counting off.
    WriteFile(standin::CallCountPath(), "0\n");
    WriteFile(standin::FateAtCallPath(), nth == 0 ? ""
                                                  : std::to_string(nth) + " " +
                                                        std::to_string(fate.exitStatus) + " " +
                                                        std::to_string(fate.signal) + "\n");
}

void SetCreatedArrayState(const std::string &state)
{
    WriteFile(standin::CreatedArrayStatePath(), state + "\n");
}

}  // namespace kest::test
