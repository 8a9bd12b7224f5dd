// The scale rows of a share moved to another volume: its data copied into the
// target's @tmp, put in place and the source removed, beside the same done by
// cp -a, a sync of the target, a rename and rm -rf.

#include "scale_share_moves.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_file_copy.h"
#include "kest_share_change.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/storage/space_list_fixture.h"

namespace kest::tools {

namespace {

using namespace kest::test;

constexpr const char *kSource = "/volume1/share";
constexpr const char *kTarget = "/volume2/share";
constexpr const char *kStaging = "/volume2/@tmp";
// The user whose share it is.
constexpr uid_t kOwner = 1025;
constexpr gid_t kGroup = 100;

void Run(const std::vector<std::string> &argv)
{
    Check(sandbox::RunProgram(argv) == 0, argv[0] + " " + argv[1]);
}

void MakeFolder(const std::string &path)
{
    Check(mkdir(path.c_str(), 0755) == 0 && chown(path.c_str(), kOwner, kGroup) == 0,
          "making " + path);
}

// A file of the user's, written in blocks of `block`.
void UserFile(const std::string &path, const std::string &block, size_t blocks)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    Check(fd >= 0, "writing " + path);
    for (size_t i = 0; i < blocks; ++i) {
        Check(write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()),
              "writing " + path);
    }
    Check(fchown(fd, kOwner, kGroup) == 0 && close(fd) == 0, "writing " + path);
}

// The target and what a move left of it gone, the source laid anew.
void Clear()
{
    Run({"/bin/rm", "-rf", kSource, kTarget, kStaging});
    Check(mkdir(kStaging, 0777) == 0 && chmod(kStaging, 0777) == 0, "making @tmp");
}

// 100 folders of 100 files of 2 KiB.
void LaySmallFiles()
{
    Clear();
    MakeFolder(kSource);
    std::string block(2048, 'x');
    for (int folder = 0; folder < 100; ++folder) {
        const std::string path = std::string(kSource) + "/folder" + std::to_string(folder);
        MakeFolder(path);
        for (int file = 0; file < 100; ++file) {
            block[0] = static_cast<char>('a' + file % 26);
            UserFile(path + "/photo" + std::to_string(file) + ".jpg", block, 1);
        }
    }
}

// One file of 1 GiB.
void LayLargeFile()
{
    Clear();
    MakeFolder(kSource);
    std::string block(1u << 20, 'v');
    UserFile(std::string(kSource) + "/video.mkv", block, 1024);
}

void Move()
{
    Check(KESTShareMove(kSource, kTarget, KEST_SHARE_MOVE_ALL, nullptr) == 0, "the move");
    Check(access(kSource, F_OK) != 0 && access(kTarget, F_OK) == 0, "the moved share");
}

// What any move to another volume does: a copy into the target's @tmp, on
// the medium before it goes in place, and the source removed.
void Floor()
{
    const std::string staged = std::string(kStaging) + "/share";
    Run({"/bin/cp", "-a", kSource, staged});
    int fd = open(kStaging, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0 && syncfs(fd) == 0 && close(fd) == 0, "syncing /volume2");
    Check(rename(staged.c_str(), kTarget) == 0, "putting the copy in place");
    Run({"/bin/rm", "-rf", kSource});
}

// Each timed from a source laid anew, the move and its floor in turn first.
Row MeasureFresh(const std::string &operation, const std::string &size, int rounds,
                 const std::function<void()> &lay)
{
    Row row{operation, size, {}, {}};
    auto timed = [&](const std::function<void()> &work, Times &times) {
        lay();
        sync();
        auto start = Clock::now();
        work();
        times.seconds.push_back(Since(start));
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            timed(Floor, row.floor);
            timed(Move, row.op);
        } else {
            timed(Move, row.op);
            timed(Floor, row.floor);
        }
    }
    Clear();
    printf("  %-34s %-14s %9.2f ms (floor %7.2f ms)\n", operation.c_str(), size.c_str(),
           row.op.Best() * 1e3, row.floor.Best() * 1e3);
    return row;
}

}  // namespace

void ShareMoveRows(int rounds, std::vector<Row> &rows)
{
    // Room for the large file twice over on each.
    MountVolume("/volume1", 3ull << 30);
    MountVolume("/volume2", 3ull << 30);
    {
        SpaceList spaces;
        spaces.Set({{"/volume1", "/dev/md2"}, {"/volume2", "/dev/md3"}});
        rows.push_back(
            MeasureFresh("share move, 10000 small files", "other volume", rounds, LaySmallFiles));
        rows.push_back(
            MeasureFresh("share move, one 1 GiB file", "other volume", rounds, LayLargeFile));
    }
    // The walk's rows after these lay their own /volume1 as a plain folder.
    for (const char *volume : {"/volume1", "/volume2"}) {
        Check(umount2(volume, MNT_DETACH) == 0, std::string("unmounting ") + volume);
    }
}

}  // namespace kest::tools
