// The storage library's fixed names in /tmp, each with everything a local
// user can lay there first: root reads only its own files in its own
// folders, writes only files and folders of its own in the name's place,
// never through what it found, never hangs, and leaves nothing of its own
// behind.

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core_clock.h"
#include "disks/sandboxed/shared_name_sweep.h"
#include "file_trust.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "storage/space-list/space_list_records.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/planted_semaphores.h"
#include "support/harness/umask_scope.h"
#include "support/storage/storage_fixture.h"

using kest::test::ExpectCountsOnlyAsRoots;
using kest::test::HangGuard;
using kest::test::NameSweep;
using kest::test::Plant;
using kest::test::PlantedName;
using kest::test::Plants;
using kest::test::ReadFile;
using kest::test::WriteFile;

// Named: the folder's other tests share its unity build.
namespace storage_sweeps {

// The pauses of the locks and commands return at once.
class NoPauses {
public:
    NoPauses() : saved_(kest::core::clockPause)
    {
        kest::core::clockPause = [](uint64_t) {};
    }
    ~NoPauses() { kest::core::clockPause = saved_; }
    NoPauses(const NoPauses &) = delete;
    NoPauses &operator=(const NoPauses &) = delete;

private:
    void (*saved_)(uint64_t);
};

// ---- /tmp/space and what root keeps in it ----

// One space and its description, as the map dump stores them.
struct StoredSpace {
    SPACE_INFO *list = kest::test::SpaceRecord(SPACE_TYPE_VOLUME, "/dev/md2", "/volume1");
    SPACE_META *meta = KESTSpaceMetaAlloc();
    StoredSpace()
    {
        snprintf(meta->szSpacePath, sizeof meta->szSpacePath, "/dev/md2");
        snprintf(meta->szDescription, sizeof meta->szDescription, "root's volume");
    }
    ~StoredSpace()
    {
        KESTSpaceInfoFree(list);
        KESTSpaceMetaFree(meta);
    }
    StoredSpace(const StoredSpace &) = delete;
    StoredSpace &operator=(const StoredSpace &) = delete;

    int Store() const { return KESTSpaceMapFileStore(list, meta); }
};

// What the readers of the folder answer: the map's spaces, the live builds
// and the space-meta records, each a count or -1.
struct Readings {
    int mapped = -2;
    int builds = -2;
    int described = -2;
    bool operator==(const Readings &other) const
    {
        return mapped == other.mapped && builds == other.builds && described == other.described;
    }
};

std::ostream &operator<<(std::ostream &out, const Readings &r)
{
    return out << "{" << r.mapped << ", " << r.builds << ", " << r.described << "}";
}

Readings Read()
{
    Readings readings;
    SPACE_FILTER all = {};
    SPACE_INFO *spaces = nullptr;
    readings.mapped = KESTSpaceInfoEnum(&all, &spaces);
    KESTSpaceInfoFree(spaces);
    SPACE_BUILD_INFO *builds = nullptr;
    readings.builds = KESTSpaceBuildFileGet(&builds);
    for (const SPACE_BUILD_INFO *b = builds; b != nullptr; b = b->pNext) {
        ++readings.builds;
    }
    KESTSpaceBuildFileObjectFree(builds);
    readings.described = KESTSpaceMetaEnum(nullptr, nullptr);
    return readings;
}

// The state files another user lays in a folder at the name that they may
// write: a map and descriptions that are second names of root's own files
// elsewhere in /tmp (root's own as a file, never as a state file), and a live
// build of their own.
void LayUsersStateFiles(const std::string &map, const std::string &meta)
{
    struct stat st = {};
    if (lstat(SPACE_TMP_FOLDER, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    for (const auto &[name, text] :
         {std::make_pair(SPACE_MAP_FILE, map), std::make_pair(SPACE_META_FILE, meta)}) {
        const std::string roots = "/tmp/.kest-root-" + kest::base::PathName(name);
        kest::test::ClearName(roots);
        WriteFile(roots, text);
        ASSERT_EQ(link(roots.c_str(), name), 0);
    }
    kest::test::LayUsersFile(SPACE_TMP_FOLDER "/space_building_" + std::to_string(getpid()) + "_1",
                             "pid=" + std::to_string(getpid()) + "\npath=/volume9\n");
}

void SweepSpaceFolder()
{
    kest::test::StorageFixture fixture;
    StoredSpace stored;
    kest::test::ClearName(SPACE_TMP_FOLDER);
    const Readings none = Read();
    ASSERT_EQ(stored.Store(), 0);
    const std::string map = ReadFile(SPACE_MAP_FILE);
    const std::string meta = ReadFile(SPACE_META_FILE);
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(SPACE_TMP_FOLDER, plant);
        LayUsersStateFiles(map, meta);
        HangGuard guard(plant.what);
        // Nothing there is nothing stored; anything else, root's folder
        // others may write included, is nobody's state: every reader fails.
        Readings readings = Read();
        if (laid.Laid()) {
            EXPECT_EQ(readings, (Readings{-1, -1, -1}));
        } else {
            EXPECT_EQ(readings, none);
        }
        laid.ExpectLeftInPlace();
        // A store makes root's own folder afresh in the name's place.
        ASSERT_EQ(stored.Store(), 0);
        laid.ExpectRootsOwnFolder(0755);
        EXPECT_EQ(ReadFile(SPACE_MAP_FILE), map);
        EXPECT_EQ(Read().builds, 0);
        EXPECT_EQ(Read().described, 1);
    }
}

void SweepSpaceLockFolder()
{
    ASSERT_EQ(KESTSpaceTmpFolderCreate(), 0);
    const std::string file = SPACE_LOCK_FOLDER "/action_lvm_vg.lock";
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        // Root's own /tmp/space takes no name of anybody else's: the plants
        // are laid by root, as another user's when they are.
        PlantedName laid(SPACE_LOCK_FOLDER, plant);
        HangGuard guard(plant.what);
        int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
        ASSERT_GE(handle, 0);
        laid.ExpectRootsOwnFolder(0755);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(file));
        // A peer keyed by the lock file at its name is kept out.
        int peer = semget(ftok(file.c_str(), 0), 1, 0666);
        EXPECT_EQ(peer, handle);
        struct sembuf take = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
        EXPECT_EQ(semop(peer, &take, 1), -1);
        KESTSpaceUnlock(handle);
    }
}

// ---- The locks' semaphores, keyed by the lock files ----

// Whatever a user did at a lock's key first, the lock is root's own set,
// taken at once, that nobody else can take, give or set; given back, it is
// one unit again. Every plant on one lock, then the lot's worst on each.
void SweepSpaceLockSemaphores()
{
    const kest::test::SemaphorePlant *worst = nullptr;
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        if (plant.laid && !plant.rootMade && plant.mode == 0666 && plant.value == 5) {
            worst = &plant;
        }
    }
    ASSERT_NE(worst, nullptr);
    for (int bit = 1; bit <= SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS; bit <<= 1) {
        SCOPED_TRACE("lock " + std::to_string(bit));
        // The first take makes the lock file its key is made from.
        int handle = KESTSpaceLock(bit, 0);
        ASSERT_GE(handle, 0);
        KESTSpaceUnlock(handle);
        const key_t key = kest::test::KeyOfSemaphore(handle);
        for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
            if ((bit != SPACE_LOCK_LVM_VG && &plant != worst) ||
                kest::test::UserHoldsRootsSet(plant)) {
                continue;
            }
            SCOPED_TRACE(plant.what);
            kest::test::PlantedSemaphore planted(key, plant);
            {
                HangGuard guard(plant.what);
                handle = KESTSpaceLock(bit, 0);
            }
            ASSERT_GE(handle, 0);
            EXPECT_EQ(planted.Gone(), !plant.rootMade) << "only a set another user made goes";
            kest::test::ExpectHeldByRootAlone(key);
            KESTSpaceUnlock(handle);
            kest::test::ExpectFreeForRoot(key);
        }
    }
}

// ---- The hot-add's log ----

void SweepRaidAddLog()
{
    NoPauses noPauses;
    kest::test::StorageFixture fixture;
    fixture.AddArray(kest::test::InSyncArray(2, 1, {"sda5"}));
    std::vector<std::string> spares;
    for (char disk = 'b'; spares.size() < Plants().size(); ++disk) {
        spares.push_back(std::string("sd") + disk + "5");
        fixture.AddPartition(spares.back());
    }
    size_t next = 0;
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        const std::string spare = "/dev/" + spares[next++];
        PlantedName laid(KEST_RAID_ADD_LOG, plant);
        HangGuard guard(plant.what);
        ASSERT_EQ(KESTRaidAdd("/dev/md2", spare.c_str()), 0);
        laid.ExpectRootsOwn();
        EXPECT_EQ(ReadFile(KEST_RAID_ADD_LOG), "mdadm: added " + spare + "\n");
    }
}

// ---- The virtual-space layers' status file and lock ----

const char *const kU2Line = "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1\"\n";

// The layer record of md2 in the status file: 0 with its HA device, or -1.
int HaOfMd2(std::string *device = nullptr)
{
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    int got = KESTVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, "/dev/md2", &hash);
    const char *ha = got == 0 ? QLIBCSzHashGetValue(hash, "HA") : nullptr;
    if (device != nullptr) {
        *device = ha != nullptr ? ha : "";
    }
    QLIBCSzHashFree(hash);
    return got;
}

// Who may not read the status file may not read its archive either: a
// second name of a file of root's at the status file's name has a change
// carry that file on, with its owner and mode, into the copy.
void ExpectArchiveNoWiderThanTheStatusFile()
{
    struct stat status = {};
    struct stat archive = {};
    if (lstat(VSPACE_LAYER_STATUS_FILE, &status) != 0) {
        return;  // nothing archived from it
    }
    ASSERT_EQ(lstat(VSPACE_LAYER_ARCHIVE_FILE, &archive), 0);
    EXPECT_EQ(archive.st_mode & 0777 & ~status.st_mode, 0u)
        << std::oct << "archive " << (archive.st_mode & 0777) << ", status file "
        << (status.st_mode & 0777);
}

void SweepLayerStatusFile()
{
    NoPauses noPauses;
    mkdir("/etc/space", 0700);
    PQLIBSZHASH layers = QLIBCSzHashAlloc(1024);
    QLIBCSzHashSetValue(&layers, "SPACE", "/dev/md2");
    QLIBCSzHashSetValue(&layers, "HA", "/dev/drbd2");
    QLIBCSzHashSetValue(&layers, "REFERENCE", "/volume1");
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        WriteFile(VSPACE_LAYER_ARCHIVE_FILE, "archived\n");
        PlantedName laid(VSPACE_LAYER_STATUS_FILE, plant);
        HangGuard guard(plant.what);
        // Readers: no plant holds md2's line, and only root's own file is
        // read at all.
        EXPECT_EQ(HaOfMd2(), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
        char device[128] = "";
        VSPACE_PATH_QUERY query = {"/volume1", nullptr};
        EXPECT_EQ(KESTVirtualSpaceLayerPathGet(VSPACE_TYPE_HA, &query, device, sizeof device), -1);
        EXPECT_EQ(QLIBCErrGet(), plant.readable ? QLIB_ERR_NO_SUCH_ENTRY : QLIB_ERR_OPERATION);
        // A removal finds nothing to remove; only root's own file is copied
        // to the archive.
        EXPECT_EQ(KESTVirtualSpaceLayerDelete("U2", 1), 0);
        EXPECT_EQ(ReadFile(VSPACE_LAYER_ARCHIVE_FILE) == "archived\n", !plant.readable);
        if (plant.readable) {
            ExpectArchiveNoWiderThanTheStatusFile();
        }
        laid.ExpectLeftInPlace();
        // A write puts root's own file in the name's place.
        ASSERT_EQ(KESTVirtualSpaceLayerSet("U2", layers), 0);
        laid.ExpectRootsOwn();
        std::string ha;
        EXPECT_EQ(HaOfMd2(&ha), 0);
        EXPECT_EQ(ha, "/dev/drbd2");
        EXPECT_EQ(ReadFile(VSPACE_LAYER_ARCHIVE_FILE), ReadFile(VSPACE_LAYER_STATUS_FILE));
        ExpectArchiveNoWiderThanTheStatusFile();
        EXPECT_EQ(KESTVirtualSpaceLayerDelete(nullptr, 0), 0);
        EXPECT_FALSE(kest::test::Exists(VSPACE_LAYER_STATUS_FILE));
    }
    QLIBCSzHashFree(layers);
    ExpectCountsOnlyAsRoots(VSPACE_LAYER_STATUS_FILE, kU2Line, [] { return HaOfMd2() == 0; });
}

void SweepLayerLockFile()
{
    NoPauses noPauses;
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(VSPACE_LAYER_LOCK_FILE, plant);
        HangGuard guard(plant.what);
        FILE *handle = nullptr;
        ASSERT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle), 0);
        // The lock is root's own file at the name, which every process that
        // opens the name finds held: root's regular file as it stood,
        // whatever its mode and names (its maker may hold it), else a fresh
        // one.
        if (plant.marker) {
            laid.ExpectLeftInPlace();
        } else {
            laid.ExpectRootsOwn();
        }
        EXPECT_FALSE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_SH));
        KESTVirtualSpaceLayerUnlock(&handle);
        EXPECT_TRUE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_EX));
    }
}

// ---- The snapshot origin's marker ----

void SweepOriginModuleMarker()
{
    const VSPACE_LAYER_IMPL &origin = *VSpaceOpFind(VSPACE_TYPE_SNAPSHOT_ORG);
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        WriteFile("/dev/mapper/vol1-origin", "");
        PlantedName laid(KEST_SNAP_ORIGIN_MODULE_MARKER, plant);
        HangGuard guard(plant.what);
        // Root's own marker, whatever its mode and names, says the old
        // origins are cleared already; anything else leaves them to clear.
        EXPECT_EQ(origin.init(1), 0);
        EXPECT_EQ(kest::test::Exists("/dev/mapper/vol1-origin"), plant.marker);
        if (plant.marker) {
            laid.ExpectLeftInPlace();
        } else {
            laid.ExpectRootsOwn();
        }
    }
}

// ---- The volume size hints ----

void SweepVolumeSizeHint()
{
    WriteFile(KEST_VOLUME_SIZE_HINT_PREFIX "9", "");
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        // Sorted before root's own hint.
        PlantedName laid(KEST_VOLUME_SIZE_HINT_PREFIX "7", plant);
        HangGuard guard(plant.what);
        uint64_t kb = 0;
        EXPECT_EQ(KESTRaidSizeHintGet(&kb), 1);
        EXPECT_EQ(kb, (plant.marker ? 7ull : 9ull) << 20);
        laid.ExpectLeftInPlace();
    }
}

const std::vector<NameSweep> kSweeps = {
    {{SPACE_TMP_FOLDER}, "SpaceFolder", SweepSpaceFolder},
    {{SPACE_LOCK_FOLDER}, "SpaceLockFolder", SweepSpaceLockFolder},
    {{SPACE_LOCK_SEM_NAME}, "SpaceLockSemaphores", SweepSpaceLockSemaphores},
    {{KEST_RAID_ADD_LOG}, "RaidAddLog", SweepRaidAddLog},
    {{VSPACE_LAYER_STATUS_FILE}, "LayerStatusFile", SweepLayerStatusFile},
    {{VSPACE_LAYER_LOCK_FILE}, "LayerLockFile", SweepLayerLockFile},
    {{KEST_SNAP_ORIGIN_MODULE_MARKER}, "OriginModuleMarker", SweepOriginModuleMarker},
    {{KEST_VOLUME_SIZE_HINT_PREFIX}, "VolumeSizeHint", SweepVolumeSizeHint},
};

TEST(StorageSharedName, EveryRowOfTheLibraryHasItsSweep)
{
    EXPECT_EQ(kest::test::RowsWithoutSweep("storage", kSweeps), std::vector<std::string>{});
}

class StorageSharedNameRow : public kest::test::SharedNameSweepRow {};

// Under umask 0, which lets through every bit an open asks for: what root
// writes must still be its own that nobody else may write.
TEST_P(StorageSharedNameRow, EveryPlant)
{
    kest::test::UmaskScope zero(0);
    GetParam().run();
}

// ---- Modes ----

// The mode root makes a name with: its row's in the table (the longest
// prefix row's for a name it starts, the name one entry more), else that of
// a file of root's folders.
mode_t ModeOf(const std::string &path)
{
    mode_t mode = 0644;
    size_t matched = 0;
    for (const kest::core::SharedName *row = kest::core::SharedNames(); row->path != nullptr;
         ++row) {
        const std::string name = row->path;
        bool match = row->prefix ? path.size() > name.size() && path.rfind(name, 0) == 0 &&
                                       path.find('/', name.size()) == std::string::npos
                                 : path == name;
        if (match && name.size() > matched) {
            mode = row->mode;
            matched = name.size();
        }
    }
    return mode;
}

// Every file and folder the library makes under /tmp, made under a umask
// that lets every bit through (as a caller may leave it) or one that
// takes bits away, has its own mode, and reads back by the rule that reads
// it: the map and its descriptions in root's folder, the layer file, the
// marker.
TEST(StorageSharedNameModes, MadeUnderAnyUmaskWithTheirModesAndReadBack)
{
    NoPauses noPauses;
    kest::test::StorageFixture fixture;
    mkdir("/etc/space", 0700);
    StoredSpace stored;
    PQLIBSZHASH layers = QLIBCSzHashAlloc(1024);
    QLIBCSzHashSetValue(&layers, "SPACE", "/dev/md2");
    QLIBCSzHashSetValue(&layers, "HA", "/dev/drbd2");
    QLIBCSzHashSetValue(&layers, "REFERENCE", "/volume1");
    const VSPACE_LAYER_IMPL &origin = *VSpaceOpFind(VSPACE_TYPE_SNAPSHOT_ORG);
    const std::string lockFile = SPACE_LOCK_FOLDER "/action_lvm_vg.lock";
    const struct {
        std::string path;
        bool (*readBack)();
    } made[] = {
        {SPACE_TMP_FOLDER, [] { return Read().mapped == 1; }},
        {SPACE_MAP_FILE, [] { return Read().mapped == 1; }},
        {SPACE_META_FILE, [] { return Read().described == 1; }},
        {SPACE_LOCK_FOLDER, nullptr},
        {lockFile, nullptr},
        {VSPACE_LAYER_STATUS_FILE, [] { return HaOfMd2() == 0; }},
        {VSPACE_LAYER_LOCK_FILE, nullptr},
        {KEST_SNAP_ORIGIN_MODULE_MARKER,
         [] { return kest::core::SharedMarker(KEST_SNAP_ORIGIN_MODULE_MARKER); }},
    };
    for (mode_t mask : {0, 077}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        for (const auto &m : made) {
            kest::test::ClearName(m.path);
        }
        {
            kest::test::UmaskScope scope(mask);
            ASSERT_EQ(stored.Store(), 0);
            int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
            ASSERT_GE(handle, 0);
            KESTSpaceUnlock(handle);
            ASSERT_EQ(KESTVirtualSpaceLayerSet("U2", layers), 0);
            ASSERT_EQ(origin.init(1), 0);
        }
        for (const auto &m : made) {
            SCOPED_TRACE(m.path);
            struct stat st = {};
            ASSERT_EQ(lstat(m.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, ModeOf(m.path)) << std::oct << (st.st_mode & 07777);
            if (m.readBack != nullptr) {
                EXPECT_TRUE(m.readBack());
            }
        }
    }
    QLIBCSzHashFree(layers);
}

INSTANTIATE_TEST_SUITE_P(Rows, StorageSharedNameRow, testing::ValuesIn(kSweeps),
                         kest::test::SweepName);

// ---- Races ----

// A user's process keeps laying files, links, FIFOs and folders at the
// folder's name whenever it is free: every store makes root's own folder
// there and the map in it, and no reader takes anything of the user's.
TEST(StorageSharedNameRace, AUserSpinningOnTheSpaceFolderNeverHoldsTheMap)
{
    kest::test::StorageFixture fixture;
    StoredSpace stored;
    kest::test::LayRootCanary();
    kest::test::ClearName(SPACE_TMP_FOLDER);
    kest::test::NameSpinner spinner(SPACE_TMP_FOLDER);
    HangGuard guard("the space folder under a spinning user", 60);
    ASSERT_TRUE(spinner.Started());
    int stores = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Root gives the name up: the user races for it.
        kest::test::ClearName(SPACE_TMP_FOLDER);
        Readings readings = Read();
        EXPECT_LE(readings.described, 0);
        if (stored.Store() != 0) {
            continue;  // logged: the name could not be had this time
        }
        ++stores;
        struct stat st = {};
        ASSERT_EQ(lstat(SPACE_TMP_FOLDER, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755);
        EXPECT_EQ(KESTSpaceMetaEnum(nullptr, nullptr), 1);
    }
    EXPECT_GT(stores, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
}

// Users' processes keep laying things at the status file's and the lock's
// names whenever they are free: every write lands in root's own files, every
// lock holds root's own lock file, every read is root's.
TEST(StorageSharedNameRace, UsersSpinningOnTheLayerFilesNeverGetRootsWrites)
{
    NoPauses noPauses;
    mkdir("/etc/space", 0700);
    kest::test::LayRootCanary();
    kest::test::ClearName(VSPACE_LAYER_STATUS_FILE);
    kest::test::ClearName(VSPACE_LAYER_LOCK_FILE);
    kest::test::NameSpinner status(VSPACE_LAYER_STATUS_FILE);
    kest::test::NameSpinner lock(VSPACE_LAYER_LOCK_FILE);
    HangGuard guard("the layer files under spinning users", 60);
    ASSERT_TRUE(status.Started());
    ASSERT_TRUE(lock.Started());
    PQLIBSZHASH layers = QLIBCSzHashAlloc(1024);
    QLIBCSzHashSetValue(&layers, "SPACE", "/dev/md2");
    QLIBCSzHashSetValue(&layers, "HA", "/dev/drbd2");
    QLIBCSzHashSetValue(&layers, "REFERENCE", "/volume1");
    int written = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // Root gives the lock's name up now and then.
        if (round % 5 == 0) {
            unlink(VSPACE_LAYER_LOCK_FILE);
        }
        if (KESTVirtualSpaceLayerSet("U2", layers) == 0) {
            ++written;
            EXPECT_TRUE(kest::test::RootsOwnFileAt(VSPACE_LAYER_STATUS_FILE));
            EXPECT_TRUE(kest::test::RootsOwnFileAt(VSPACE_LAYER_LOCK_FILE));
            std::string ha;
            EXPECT_EQ(HaOfMd2(&ha), 0);
            EXPECT_EQ(ha, "/dev/drbd2");
        }
        // The whole file goes: the user races for the name.
        EXPECT_EQ(KESTVirtualSpaceLayerDelete(nullptr, 0), 0);
        EXPECT_EQ(HaOfMd2(), -1);
    }
    QLIBCSzHashFree(layers);
    EXPECT_GT(written, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
}

}  // namespace storage_sweeps
