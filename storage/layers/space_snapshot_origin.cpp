// The device-mapper snapshot origin layer of a volume, made and taken down with dmsetup.

#include "space_snapshot_origin.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "unique_fd.h"
#include "file_io.h"
#include "file_trust.h"
#include "plat_block.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "program_run.h"
#include "shared_names.h"

namespace kest::storage::origin {

namespace {

constexpr const char *kDmsetup = "/sbin/dmsetup";
constexpr const char *kMapperDir = "/dev/mapper/";
constexpr const char *kDevNull = "/dev/null";

// Runs dmsetup with the words after its name, `table` on its standard input
// when there is one, its output on /dev/null. True for a normal exit with 0.
bool Dmsetup(const std::vector<std::string> &words, const std::string &table = "")
{
    std::vector<std::string> command{kDmsetup};
    command.insert(command.end(), words.begin(), words.end());
    kest::core::RunOptions options;
    // A memory file, not a pipe: the table may be longer than a pipe holds
    // before dmsetup reads it.
    kest::base::UniqueFd input;
    if (!table.empty()) {
        input.Reset(memfd_create("dmsetup-table", MFD_CLOEXEC));
        if (!input.Valid() || !kest::core::WriteAll(input.Get(), table) ||
            lseek(input.Get(), 0, SEEK_SET) != 0) {
            return false;
        }
        options.inputFd = input.Get();
        options.flags =
            kest::core::RunOptions::kPathOnlyEnvironment | kest::core::RunOptions::kNewSession;
    }
    return kest::core::Run(command, options).Succeeded();
}

// The table of an origin over `device`, and its length in sectors; false
// (QLIB_ERR_BAD_PARAMETER) for a device that would not make one word of the table line.
bool TableOver(const char *device, std::string &table, uint64_t &sectors)
{
    if (device[0] == '\0' || strpbrk(device, " \t\n\r") != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    sectors = DeviceSectors(device);
    table = "0 " + std::to_string(sectors) + " snapshot-origin " + device + "\n";
    return true;
}

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::string MapperName(const char *spacePath)
{
    int number = 0;
    if (spacePath == nullptr || sscanf(spacePath, "/volume%d", &number) != 1 || number < 1) {
        return "";
    }
    return "vol" + std::to_string(number) + "-origin";
}

uint64_t DeviceSectors(const char *device)
{
    int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    uint64_t bytes = 0;
    uint64_t sectors = 0;
    // Some drivers answer 0 to the 64-bit call; the older one still knows.
    if (PlatDeviceSizeGet(fd, &bytes) == 0 && (bytes >> 9) != 0) {
        sectors = bytes >> 9;
    } else if (PlatDeviceSectorsGet(fd, &sectors) != 0) {
        sectors = 0;
    }
    close(fd);
    return sectors;
}

int Create(SPACE_INFO *space, const char *device)
{
    if (space->szSnapshotOrgDev[0] != '\0') {
        return 0;
    }
    std::string name = MapperName(space->szSpacePath);
    std::string table;
    uint64_t sectors = 0;
    if (name.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!TableOver(device, table, sectors)) {
        return -1;
    }
    if (!Dmsetup({"create", name}, table)) {
        std::string shell =
            Format("echo 0 %" PRIu64 " snapshot-origin %s | dmsetup create %s 2>&1 > %s", sectors,
                   device, name.c_str(), kDevNull);
        QLIB_LOG(LOG_ERR, "%s:%d Creating snapshot-origin of [%s] is failed\n", shell.c_str());
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    snprintf(space->szSnapshotOrgDev, sizeof space->szSnapshotOrgDev, "%s%s", kMapperDir,
             name.c_str());
    return 0;
}

int Remove(SPACE_INFO *space)
{
    if (space->szSnapshotOrgDev[0] == '\0') {
        return 0;
    }
    std::string name = MapperName(space->szSpacePath);
    // Only the volume's own origin is ever taken down.
    bool removed =
        !name.empty() && kMapperDir + name == space->szSnapshotOrgDev && Dmsetup({"remove", name});
    if (!removed) {
        QLIB_LOG(LOG_ERR, "%s:%d Deleting snapshot-origin of %s fail\n", space->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    memset(space->szSnapshotOrgDev, 0, sizeof space->szSnapshotOrgDev);
    return 0;
}

int Resize(SPACE_INFO *space, const char *device)
{
    if (space->szSnapshotOrgDev[0] == '\0') {
        return 0;
    }
    std::string name = MapperName(space->szSpacePath);
    if (name.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d Can't parse Volume %s\n", space->szSpacePath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string table;
    uint64_t sectors = 0;
    if (!TableOver(device, table, sectors)) {
        return -1;
    }
    struct Step {
        std::vector<std::string> words;
        std::string table;
        std::string shell;
    };
    const Step steps[] = {
        {{"reload", name},
         table,
         Format("echo 0 %" PRIu64 " snapshot-origin %s | dmsetup reload %s 2>&1 > %s", sectors,
                device, name.c_str(), kDevNull)},
        {{"suspend", name}, "", Format("dmsetup suspend %s  2>&1 > %s", name.c_str(), kDevNull)},
        {{"resume", name}, "", Format("dmsetup resume %s  2>&1 > %s", name.c_str(), kDevNull)},
    };
    for (const Step &step : steps) {
        if (!Dmsetup(step.words, step.table)) {
            QLIB_LOG(LOG_ERR, "%s:%d Update size of snapshot-origin of %s fail\n", device);
            QLIB_LOG(LOG_ERR, "%s:%d  in executing: %s\n", step.shell.c_str());
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            return -1;
        }
    }
    return 0;
}

int ModuleInit()
{
    // Anyone may lay the marker in /tmp: only root's own counts, whatever
    // its mode and names, and anything else leaves the old origins cleared.
    if (kest::core::SharedMarker(KEST_SNAP_ORIGIN_MODULE_MARKER)) {
        return 0;
    }
    std::vector<std::string> command{"/bin/rm", "-rf"};
    glob_t found{};
    if (glob("/dev/mapper/vol*-origin", 0, nullptr, &found) == 0) {
        command.insert(command.end(), found.gl_pathv, found.gl_pathv + found.gl_pathc);
    }
    globfree(&found);
    if (command.size() > 2 && !kest::core::Run(command).Succeeded()) {
        return 0;
    }
    // Only its being there counts.
    kest::core::SetSharedMarker(KEST_SNAP_ORIGIN_MODULE_MARKER);
    return 0;
}

}  // namespace kest::storage::origin
