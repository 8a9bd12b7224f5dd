/*
 * Keeps one listing file per partition under /.sandbox/sfdisk and installs a script that prints
 * the file its arguments point to. Fixture rows and replacement lines go to the same files, so a
 * replaced line shows at the next call without a new install.
 */
#include "standin_sfdisk.h"

#include <cstdio>

#include "appliance.h"

namespace kest::test {

namespace {

constexpr const char *kListingDir = "/.sandbox/sfdisk";

std::string ListingFile(const std::string &disk, int number)
{
    // Disk "hda" and number 3 give /.sandbox/sfdisk/hda/3, the path the script rebuilds from
    // /dev/hda and -N3, so the two must change together.
    return std::string(kListingDir) + "/" + disk + "/" + std::to_string(number);
}

}  // namespace

void InstallSfdiskStandIn(const std::map<std::string, std::vector<SfdiskPartition>> &disks)
{
    for (const auto &[disk, partitions] : disks) {
        for (const SfdiskPartition &p : partitions) {
            char line[256];
            // Columns padded as the tool pads them: runs of blanks between fields.
            snprintf(line, sizeof line, "/dev/%s%d %12llu %12llu  %x  Linux\n", disk.c_str(),
                     p.number, static_cast<unsigned long long>(p.start),
                     static_cast<unsigned long long>(p.size), p.type);
            WriteFile(ListingFile(disk, p.number), line);
        }
    }
    // Only -N<n> and /dev/<disk> are looked at; other options are ignored.
    InstallStandIn("/sbin/sfdisk",
                   "part=\ndisk=\n"
                   "for arg in \"$@\"; do\n"
                   "  case \"$arg\" in\n"
                   "    -N*) part=${arg#-N} ;;\n"
                   "    /dev/*) disk=${arg#/dev/} ;;\n"
                   "  esac\n"
                   "done\n"
                   "listing=" + std::string(kListingDir) + "/$disk/$part\n"
                   "[ -n \"$part\" ] && [ -n \"$disk\" ] && [ -f \"$listing\" ] || exit 1\n"
                   "exec /bin/cat \"$listing\"\n");
}

void SetSfdiskListingLine(const std::string &disk, int number, const std::string &line)
{
    WriteFile(ListingFile(disk, number), line + "\n");
}

}  // namespace kest::test
