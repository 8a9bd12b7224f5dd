// The SSD cache layer over the stub flash-cache library: /volume1 on md2
// (sda5, sdb5) and the SSD cache space md3 (sde1), with the memory figures of
// a cat stand-in. The size the memory allows, the largest cache, the row's
// operations and a cached volume from its cache to its deletion.

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_flashcache.h"
#include "kest_space_cache.h"
#include "kest_space_delete.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "storage/sandboxed/space_builders.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/flashcache_library.h"
#include "support/appliance/lock_holder.h"
#include "support/stand-ins/lvm_sim.h"
#include "support/devices/proc_bind.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_dmsetup.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"
#include "ssd-cache/vspace_flash_cache.h"

using namespace kest::test;

namespace {

using Calls = std::vector<std::string>;
// Divides byte counts into the kB that array components and cache sizes are given in: kGiB / kKiB
// is 1048576.
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * 1024;

// The memory figures /proc/meminfo shows through cat, in kB.
void Memory(uint64_t totalKB, uint64_t freeKB, uint64_t buffersKB, uint64_t cachedKB)
{
    // The text is bound in place of the real file, so a later call replaces the figures of an
    // earlier one. Free, buffers and cached are kept apart because the size evaluation counts the
    // sum of the three as available memory.
    kest::test::BindProcFile("meminfo", "MemTotal: " + std::to_string(totalKB) +
                                            " kB\nMemFree: " + std::to_string(freeKB) +
                                            " kB\nBuffers: " + std::to_string(buffersKB) +
                                            " kB\nCached: " + std::to_string(cachedKB) + " kB\n");
}

// The library's calls made while `call` ran, without the frees.
template <typename Call>
Calls LibraryCallsDuring(Call call)
{
    // The call record keeps growing over a test, so its length before the call marks where the new
    // calls start.
    size_t before = FlashCacheCalls().size();
    call();
    Calls calls = FlashCacheCalls();
    // The start is capped at the present length: if the record became shorter while `call` ran,
    // the result is empty instead of a range that begins past the end.
    return Calls(calls.begin() + static_cast<std::ptrdiff_t>(std::min(before, calls.size())),
                 calls.end());
}

// ---- The size the memory allows ----

struct Evaluation {
    // Names the row in the output of a failed check, through SCOPED_TRACE.
    const char *what;
    std::vector<std::pair<std::string, std::string>>
        settings;  // of /etc/kestinfo.conf; none: no file
    // In kB, as in /proc/meminfo. The available part is not a line of that file; the test splits
    // it over free, buffers and cached.
    uint64_t totalKB, availableKB;
    // Bytes of cache the library says the handed memory can serve; the stub returns it as it
    // stands.
    int64_t count;
    // Bytes the existing caches already take, subtracted from the count.
    uint64_t used;
    const char *countCall;  // the memory handed to the library
    // Expected bytes still allowed: 64 GiB countable less 4 GiB in use gives 60 GiB. It is 0 when
    // too little memory is free or the rest is under the minimum.
    uint64_t size;
    // 1 in the rows that leave a usable size, 0 in those that end at 0.
    int flag;
};

// The memory handed to the library is the total divided by mem_for_cache_factor: 4194304 kB is 4
// GiB, so the default of 4 hands over 1073741824 bytes and a factor of 2 hands over 2147483648.
// The size is then the library's count less what caches use, provided enough memory is free and
// the rest reaches min_cache_size_gb.
TEST(SSDCacheSizeEvaluate, TheMemoryAndTheCachesThereAreDecide)
{
    const uint64_t GiB = kGiB;
    // The rows sit close to the limits. A tenth of 4194304 kB is 419430, so 400000 available is
    // too little. With a threshold factor of 1 the whole total must be available: 4194304 passes
    // and 4194303 does not. 12 GiB less 3 leaves 9, under the default minimum of ten, while 12
    // less 10 leaves 2, enough for a minimum of 1. The row with 20 GiB in use checks that the
    // unsigned subtraction does not wrap into a huge size.
    const Evaluation cases[] = {
        {"room for more",
         {{"other", "1"}},
         4194304,
         2097152,
         int64_t(64 * GiB),
         4 * GiB,
         "1073741824 4096 0",
         60 * GiB,
         1},
        {"free memory under a tenth",
         {{"other", "1"}},
         4194304,
         400000,
         int64_t(64 * GiB),
         0,
         "1073741824 4096 0",
         0,
         0},
        {"under ten GiB left",
         {{"other", "1"}},
         4194304,
         2097152,
         int64_t(12 * GiB),
         3 * GiB,
         "1073741824 4096 0",
         0,
         0},
        {"caches take it all",
         {{"other", "1"}},
         4194304,
         2097152,
         int64_t(12 * GiB),
         20 * GiB,
         "1073741824 4096 0",
         0,
         0},
        {"factors of zero are the defaults",
         {{"mem_for_cache_factor", "0"},
          {"free_mem_threshold_factor", "0"},
          {"min_cache_size_gb", "0"}},
         4194304,
         400000,
         int64_t(64 * GiB),
         0,
         "1073741824 4096 0",
         0,
         0},
        {"no settings file: the defaults",
         {},
         4194304,
         2097152,
         int64_t(64 * GiB),
         0,
         "1073741824 4096 0",
         64 * GiB,
         1},
        {"factors of their own",
         {{"mem_for_cache_factor", "2"},
          {"free_mem_threshold_factor", "1"},
          {"min_cache_size_gb", "1"}},
         4194304,
         4194304,
         int64_t(12 * GiB),
         10 * GiB,
         "2147483648 4096 0",
         2 * GiB,
         1},
        {"less free than a threshold of one",
         {{"free_mem_threshold_factor", "1"}},
         4194304,
         4194303,
         int64_t(64 * GiB),
         0,
         "1073741824 4096 0",
         0,
         0},
    };
    for (const Evaluation &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.settings.empty()) {
            // The rows share one file system, so the file an earlier row wrote has to go for the
            // defaults to be what is tested.
            unlink("/etc/kestinfo.conf");
        } else {
            WriteSettings("/etc/kestinfo.conf", c.settings);
        }
        // The last figure is the remainder, not another quarter, so that integer division loses
        // nothing: 4194303 becomes 2097151, 1048575 and 1048577, which add up again. The row that
        // is one kB short depends on this.
        Memory(c.totalKB, c.availableKB / 2, c.availableKB / 4,
               c.availableKB - c.availableKB / 2 - c.availableKB / 4);
        FlashCacheLibrary library;
        library.countByMem = c.count;
        library.total = c.used;
        InstallFlashCacheLibrary(library);
        // Neither output starts at a value a row expects, so a result of 0 shows that the function
        // wrote it and did not just leave it alone.
        uint64_t size = 7;
        int flag = 7;
        Calls calls =
            LibraryCallsDuring([&] { EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(&size, &flag), 0); });
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(flag, c.flag);
        // Both library calls are expected in the rows that end at 0 too, so a shortage of free
        // memory does not cut the evaluation short.
        EXPECT_EQ(calls, (Calls{std::string("KESTFlashCacheCountByMemSize ") + c.countCall,
                                "KESTFlashCacheCacheSizeGet 0"}));
    }
    // Checked once after the loop: a setting that can't be read is logged as an error, although
    // the evaluation goes on with its default and returns 0.
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "space_ssd_cache_size_evaluate.cpp:%d Fail to get [mem_for_cache_factor] from "
                   "[/etc/kestinfo.conf]"));
}

TEST(SSDCacheSizeEvaluate, FailsWithoutItsFiguresOrItsLibrary)
{
    // 2 GiB of 4 are available, which is plenty, so the failures below come from the library and
    // not from the memory figures.
    Memory(4194304, 1048576, 0, 1048576);
    uint64_t size = 0;
    int flag = 0;
    // Fails the two calls an evaluation makes one at a time; either is enough to make the whole
    // evaluation fail.
    for (const char *failing : {"KESTFlashCacheCountByMemSize", "KESTFlashCacheCacheSizeGet"}) {
        FlashCacheLibrary library;
        library.failing = failing;
        InstallFlashCacheLibrary(library);
        EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(&size, &flag), -1) << failing;
    }
    // Clears the code left by the failures above, so that the bad parameter code read below must
    // come from the null argument.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(nullptr, &flag), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(&size, nullptr), -1);
}

// A library is kept loaded once opened: this one lacks a function from the
// start.
TEST(SSDCacheSizeEvaluate, ALibraryWithoutOneOfItsFunctionsFails)
{
    Memory(4194304, 1048576, 0, 1048576);
    FlashCacheLibrary lacking;
    // The function is absent from the library altogether, unlike `failing`, where it exists and
    // reports an error. The lookup of the symbol fails and the log names the function with the
    // library's path.
    lacking.missing = {"KESTFlashCacheCacheSizeGet"};
    InstallFlashCacheLibrary(lacking);
    uint64_t size = 0;
    int flag = 0;
    EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(&size, &flag), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "vspace_flash_cache.cpp:%d Failed to dlopen [KESTFlashCacheCacheSizeGet] of "
                   "[/lib/libkestflashcache.so]"));
}

TEST(SSDCacheSizeEvaluate, WithoutTheLibraryNothingIsEvaluated)
{
    // No library is installed in this test, so opening it is what fails. The memory figures are
    // valid, which leaves no other cause for the -1.
    Memory(4194304, 1048576, 0, 1048576);
    uint64_t size = 0;
    int flag = 0;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceSSDCacheSizeEvaluate(&size, &flag), -1);
    // The error code tells a library that could not be opened from the other ways to get -1.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

// ---- The cached volume ----

class CachedVolume : public LayerFileTest {
protected:
    // Builds from the bottom up: the arrays, the space blocks on their disks, the map made from
    // those blocks, then the settings and the library, and last the record read back through the
    // lookup. A failed assertion on the map ends the set-up early; the test body is then skipped,
    // but TearDown still runs.
    void SetUp() override
    {
        LayerFileTest::SetUp();
        StorageArray md2 = InSyncArray(2, 1, {"sda5", "sdb5"});
        // Component sizes are in kB. md2 is made twice as large as md3 so that the tests can tell
        // which of the two bounds a cache.
        md2.componentKB = 2 * kGiB / kKiB;
        storage_.AddArray(md2);
        storage_.AddPartition("sde1");
        StorageArray md3 = InSyncArray(3, 1, {"sde1"});
        md3.componentKB = kGiB / kKiB;
        storage_.AddArray(md3);
        // The uuids the fixture gives arrays 2 and 3. The blocks, the library's configuration and
        // the status line must all carry the same ones, or the cache would not be matched to its
        // volume.
        volumeUuid_ = StorageFixture::DefaultUuid(2);
        ssdUuid_ = StorageFixture::DefaultUuid(3);
        Block volume = SpaceBlock(SPACE_TYPE_VOLUME, "/volume1");
        QLIBCSzListPush(&volume->pRaidUUIDs, volumeUuid_.c_str());
        WriteBlock({"/dev/sda", "/dev/sdb"}, volume.get());
        // An SSD cache space has no mount path; its path field holds the uuid of the volume it
        // serves, which ties the two spaces together.
        Block ssd = SpaceBlock(SPACE_TYPE_SSD_CACHE, volumeUuid_.c_str());
        QLIBCSzListPush(&ssd->pRaidUUIDs, ssdUuid_.c_str());
        WriteBlock({"/dev/sde"}, ssd.get());
        // One space from the block on sda and sdb, one from the block on sde.
        ASSERT_EQ(KESTSpaceMapFileDump(), 2);

        // Read and written back with the new keys appended, so the settings the base fixture put
        // there stay.
        std::string defaults = ReadFile("/etc.defaults/kestinfo.conf");
        WriteFile("/etc.defaults/kestinfo.conf",
                  defaults + "support_ssd_cache=\"yes\"\nsupportsnapshot=\"yes\"\n");
        // md3 holds just 1 GiB, so the default minimum of ten GiB would rule out every cache here.
        WriteSettings("/etc/kestinfo.conf",
                      {{"enable_snapshot_origin", "yes"}, {"min_cache_size_gb", "1"}});
        // 2621440 of 4194304 kB are available, far above the tenth that is required by default.
        Memory(4194304, 1048576, 524288, 1048576);
        library_.configs = {Conf("/dev/md2", "/volume1", volumeUuid_)};
        library_.countByMem = int64_t(100 * kGiB);
        InstallFlashCacheLibrary(library_);
        space_ = Space("/dev/md2");
    }
    void TearDown() override
    {
        // Deletions in the tests remove the space from the system, not this record in memory, so
        // it is still released here. It is null if the set-up stopped early.
        KESTSpaceInfoFree(space_);
        LayerFileTest::TearDown();
    }

    // The SSD side is md3 in every configuration; the arguments describe the cached volume's side.
    // The settings 7, 8 and 9 are arbitrary but distinct, so they can be recognised in the
    // recorded create call.
    FlashCacheConf Conf(const std::string &dev, const std::string &path,
                        const std::string &raidUuid)
    {
        FlashCacheConf conf;
        conf.ssdUuid = ssdUuid_;
        conf.ssdDev = "/dev/md3";
        conf.raidUuid = raidUuid;
        conf.devPath = dev;
        conf.spacePath = path;
        conf.settings[0] = 7;
        conf.settings[1] = 8;
        conf.settings[2] = 9;
        return conf;
    }

    // The caller owns the list returned and frees it with KESTSpaceInfoFree. A count other than 1
    // is reported but does not end the test, so the result may be null.
    static SPACE_INFO *Space(const char *device)
    {
        SPACE_INFO *list = nullptr;
        EXPECT_EQ(KESTSpaceInfoGet(device, &list), 1) << device;
        return list;
    }

    // The flash-cache entry of the layer table. Tests call its functions directly where they want
    // one operation without the locking and status handling around it.
    const VSPACE_LAYER_IMPL &Row() { return *VSpaceOpFind(VSPACE_TYPE_FCACHE); }
    // A line of the layer status file, keyed by the volume's RAID uuid. The entry lists the layers
    // from the bottom device up, followed by the reference.
    std::string Line(const std::string &entry) { return volumeUuid_ + "=\"" + entry + "\"\n"; }

    // `top` must point to at least VSPACE_DEV_PATH_SIZE bytes, since that size is passed on
    // whatever the caller's buffer is. It receives the device now at the top of the stack.
    int AddCache(char *top)
    {
        return KESTVirtualSpaceCreate(space_, VSPACE_TYPE_FCACHE, nullptr, top,
                                      VSPACE_DEV_PATH_SIZE);
    }

    StorageFixture storage_;
    // A description of the stub, not the stub itself: a test that edits it has to call
    // InstallFlashCacheLibrary again for the change to count.
    FlashCacheLibrary library_;
    std::string volumeUuid_;
    std::string ssdUuid_;
    SPACE_INFO *space_ = nullptr;
};

// The result is the smallest of three bounds, in kB: the limit max_cache_gb sets (or the SSD's
// size if it is absent or 0), the device's size, and what memory allows. An allowance of 1.5 GiB
// is below md2's 2 GiB and gives 1572864 kB; one of 512 MiB is under the 1 GiB minimum the fixture
// sets and gives 0. A device that does not exist gives 0 as well.
TEST_F(CachedVolume, TheLargestCacheIsBoundedByTheVolumeTheSsdAndTheMemory)
{
    // md2 gives 2 GiB, md3 1 GiB.
    struct Case {
        const char *what;
        const char *maxCacheGb;  // null: absent
        const char *ssd;
        const char *device;
        int64_t count;
        uint64_t kb;
    } cases[] = {
        {"bounded by the device", nullptr, "/dev/md2", "/dev/md3", int64_t(100 * kGiB),
         kGiB / kKiB},
        {"a device larger than the ssd", nullptr, "/dev/md3", "/dev/md2", int64_t(100 * kGiB),
         kGiB / kKiB},
        {"the model's limit", "1", "/dev/md2", "/dev/md2", int64_t(100 * kGiB), kGiB / kKiB},
        {"a zero limit is the ssd's", "0", "/dev/md3", "/dev/md2", int64_t(100 * kGiB),
         kGiB / kKiB},
        {"a limit above both", "5", "/dev/md2", "/dev/md2", int64_t(100 * kGiB), 2 * kGiB / kKiB},
        {"the memory allows less", nullptr, "/dev/md2", "/dev/md2", int64_t(kGiB + 512 * kMiB),
         (kGiB + 512 * kMiB) / kKiB},
        {"the memory allows nothing", nullptr, "/dev/md2", "/dev/md2", int64_t(512 * kMiB), 0},
        {"no such device", nullptr, "/dev/md2", "/dev/md9", int64_t(100 * kGiB), 0},
    };
    // Taken once before the loop, so each row appends its limit to the same base and no limit
    // carries over to the next row.
    const std::string defaults = ReadFile("/etc.defaults/kestinfo.conf");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/etc.defaults/kestinfo.conf",
                  defaults + (c.maxCacheGb != nullptr
                                  ? std::string("max_cache_gb=\"") + c.maxCacheGb + "\"\n"
                                  : ""));
        library_.countByMem = c.count;
        InstallFlashCacheLibrary(library_);
        EXPECT_EQ(kest::storage::fcache::MaxCacheSizeKB(c.ssd, c.device), c.kb);
    }
}

TEST_F(CachedVolume, ItAppliesToVolumesAndLunsAndWhatTheyDoWithTheirConfiguration)
{
    // Its address serves as a configuration that is present; the query is about null or not null,
    // so the contents do not matter.
    int config = 0;
    struct Case {
        int type;
        void *conf;
        int action;
        int create;
        int applies;
    } cases[] = {
        {SPACE_TYPE_VOLUME, nullptr, 0, 1, 1}, {SPACE_TYPE_ISCSI, nullptr, 0, 1, 1},
        {SPACE_TYPE_POOL, &config, 0, 1, 0},   {SPACE_TYPE_SSD_CACHE, &config, 1, 0, 0},
        {SPACE_TYPE_VOLUME, nullptr, 0, 0, 0}, {SPACE_TYPE_VOLUME, &config, 0, 0, 1},
        {SPACE_TYPE_VOLUME, nullptr, 2, 0, 0}, {SPACE_TYPE_ISCSI, &config, 2, 0, 1},
        {SPACE_TYPE_VOLUME, nullptr, 4, 0, 0}, {SPACE_TYPE_VOLUME, &config, 4, 0, 1},
        {SPACE_TYPE_VOLUME, nullptr, 1, 0, 1}, {SPACE_TYPE_ISCSI, nullptr, 12, 0, 1},
    };
    // On creation the type alone decides: volumes and LUNs apply without a configuration, a pool
    // does not even with one. Otherwise actions 0, 2 and 4 need a configuration, while 1 and 12
    // apply without it. An SSD cache space is refused whatever it brings.
    for (const Case &c : cases) {
        VSPACE_SUPPORT_QUERY query = {c.type, c.conf, c.action, c.create};
        EXPECT_EQ(Row().appliesTo(&query), c.applies)
            << c.type << " " << c.action << " " << c.create;
    }
    EXPECT_EQ(Row().appliesTo(nullptr), 0);
    EXPECT_EQ(Row().supported(), 1);
    EXPECT_EQ(Row().unnamed(), 1);
    EXPECT_EQ(Row().init(1), 0);
    // The layer has no resize operation, so code that walks the table must check the pointer
    // before calling it.
    EXPECT_EQ(Row().resize, nullptr);
}

// Goes through the public create and delete calls, so the status line, the mapper node and the
// SSD's own space are checked along with the library calls.
TEST_F(CachedVolume, ACacheIsMadeLoadedAndTornDownWithItsSsdSpace)
{
    char top[VSPACE_DEV_PATH_SIZE] = "";
    // An assertion that fails inside the lambda leaves just the lambda; the checks after it still
    // run.
    Calls calls = LibraryCallsDuring([&] { ASSERT_EQ(AddCache(top), 0); });
    EXPECT_STREQ(top, "/dev/mapper/fc-md3");
    EXPECT_EQ(Status(), Line("SPACE:/dev/md2,FCACHE:/dev/mapper/fc-md3,REFERENCE:/volume1"));
    // Searched for among the calls, since configuration reads surround it. 1048576 is the cache
    // size in kB, the whole of md3, and 7 8 9 are the settings from Conf.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "KESTFlashCacheCreate /dev/md3 /dev/md2 0 0 1048576 0 7 8 9 128"),
              calls.end());
    EXPECT_EQ(FlashCacheCaches(),
              (std::vector<FlashCacheCache>{{"/dev/mapper/fc-md3", "/dev/md3", "/dev/md2"}}));
    ASSERT_EQ(FlashCacheConfigs().size(), 1u);
    // Creation stores this mode in the configuration, so that a later load takes up the cache on
    // the SSD again.
    EXPECT_EQ(FlashCacheConfigs()[0].loadMode, FLASHCACHE_LOAD_EXISTING);
    EXPECT_TRUE(Exists("/dev/mapper/fc-md3"));

    int alive = 0;
    // Kept for a second use after the deletion, when the same question must fail because the
    // device is gone.
    VSPACE_DEV_ARGS running = {space_, "/dev/mapper/fc-md3"};
    EXPECT_EQ(Row().alive(&running, &alive), 0);
    EXPECT_EQ(alive, 1);

    // The cache of a fast-remove mode: reset, unloaded, destroyed, its SSD
    // space deleted and its configuration forgotten.
    calls = LibraryCallsDuring(
        [&] { ASSERT_EQ(KESTVirtualSpaceDelete(space_, VSPACE_TYPE_FCACHE, top, sizeof top), 0); });
    // Drops the calls that read or store configurations and keeps the one that deletes, so the
    // order below does not depend on how often the configuration is looked up.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string &c) {
                                   return c.rfind("KESTFlashCacheConf", 0) == 0 &&
                                          c.rfind("KESTFlashCacheConfigDelete", 0) != 0;
                               }),
                calls.end());
    // The order matters: the statistics are read while the cache is still loaded, the sysctls are
    // set before the unload, the SSD is destroyed once nothing uses it, and the configuration goes
    // last, so an earlier failure leaves it in place.
    EXPECT_EQ(calls,
              (Calls{"KESTFlashCacheStatGet 6 /dev/mapper/fc-md3 (null)",
                     "KESTFlashCacheDoSysctls 4 0 /dev/md3 /dev/md2",
                     "KESTFlashCacheUnload /dev/mapper/fc-md3", "KESTFlashCacheDestroy /dev/md3",
                     "KESTFlashCacheConfigDelete 5 (null) /volume1", "KESTFlashCacheStatFree"}));
    // With the cache gone the top of the stack is the volume's array again.
    EXPECT_STREQ(top, "/dev/md2");
    EXPECT_TRUE(FlashCacheCaches().empty());
    EXPECT_TRUE(FlashCacheConfigs().empty());
    EXPECT_FALSE(Exists("/dev/mapper/fc-md3"));
    // Deleting the layer also deletes the SSD cache space with its array, while the volume on md2
    // stays listed.
    EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 0);
    EXPECT_EQ(Spaces(), (Lines{"1 /dev/md2 [/volume1] raids=/dev/md2"}));
    EXPECT_EQ(Row().alive(&running, &alive), -1);
}

TEST_F(CachedVolume, TheSsdSpaceOfACachedSpaceIsFoundThroughItsCache)
{
    // The lookup goes through a cache that exists, so one is made before any query.
    char top[VSPACE_DEV_PATH_SIZE] = "";
    ASSERT_EQ(AddCache(top), 0);
    struct Case {
        SPACE_SSD_CACHE_QUERY query;
        int count;
    } cases[] = {
        {{"/volume1", nullptr, nullptr}, 1},
        {{nullptr, "/dev/md2", nullptr}, 1},
        {{nullptr, nullptr, "/dev/md3"}, 1},
        {{"/volume2", nullptr, nullptr}, -1},  // no cache of its own
        {{nullptr, nullptr, "/dev/md9"}, -1},
        {{nullptr, nullptr, nullptr}, -1},
    };
    // Any one of the three keys, space path, device or SSD device, is enough. An unknown key and a
    // query with no key both return -1 and leave the list null.
    for (const Case &c : cases) {
        SPACE_INFO *list = nullptr;
        EXPECT_EQ(KESTSpaceSSDCacheInfoGet(&c.query, &list), c.count);
        if (c.count > 0) {
            ASSERT_NE(list, nullptr);
            EXPECT_STREQ(list->szDevPath, "/dev/md3");
            EXPECT_EQ(list->spaceType, SPACE_TYPE_SSD_CACHE);
        } else {
            EXPECT_EQ(list, nullptr);
        }
        KESTSpaceInfoFree(list);
    }
}

TEST_F(CachedVolume, WithoutItsConfigurationACacheIsAnEmptyLayer)
{
    // The SSD space itself remains; what is missing is the library's configuration that joins it
    // to the volume.
    library_.configs.clear();
    InstallFlashCacheLibrary(library_);
    char top[VSPACE_DEV_PATH_SIZE] = "";
    // Creation still returns 0. The status line keeps an FCACHE layer with no device behind it,
    // and the top path comes back empty, so success alone does not mean there is a cache.
    Calls calls = LibraryCallsDuring([&] { ASSERT_EQ(AddCache(top), 0); });
    EXPECT_EQ(Status(), Line("SPACE:/dev/md2,FCACHE:,REFERENCE:/volume1"));
    EXPECT_STREQ(top, "");
    EXPECT_TRUE(FlashCacheCaches().empty());
    EXPECT_TRUE(SyslogLike(
        LOG_DEBUG, "vspace_flash_cache.cpp:%d No configuration specified [FlashCache_Create]"));
}

TEST_F(CachedVolume, AnSsdWhoseArrayCrashedKeepsItsConfigurationAndIsNotLoaded)
{
    // Starts from the state a cache that was already made would have, with its configuration set
    // to load what is on the SSD.
    FlashCacheConf conf = library_.configs[0];
    conf.loadMode = FLASHCACHE_LOAD_EXISTING;
    library_.configs = {conf};
    InstallFlashCacheLibrary(library_);
    // Its only member failed.
    WriteFile("/sys/block/md3/md/dev-sde1/state", "faulty\n");
    RAID_INFO *raid = nullptr;
    ASSERT_EQ(KESTRaidInfoGet("/dev/md3", &raid), 1);
    // Makes sure the set-up worked: md3 has one member, so its failure must count as a crash and
    // not as a degraded array.
    ASSERT_NE(raid->status & RAID_STATUS_CRASHED, 0) << raid->status;
    KESTRaidInfoFree(raid);

    // The list comes from the row and must be released with its confFree. It is needed until load
    // returns and is freed before the checks.
    FLASHCACHE_CONF *list = static_cast<FLASHCACHE_CONF *>(Row().confGet());
    ASSERT_NE(list, nullptr);
    char out[VSPACE_DEV_PATH_SIZE] = "";
    VSPACE_OP_ARGS args{"/dev/md2", space_, {list}};
    Calls calls = LibraryCallsDuring([&] { EXPECT_EQ(Row().load(&args, out, sizeof out), -1); });
    Row().confFree(list);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "vspace_flash_cache.cpp:%d SSD cache crashed, skip loading"));
    // The configuration is still stored. The skipped load changes its health and disks fields and
    // leaves the load mode, so the cache is not forgotten.
    conf.healthy = 0;
    conf.disks = "0-5";
    EXPECT_EQ(FlashCacheConfigs(), std::vector<FlashCacheConf>{conf});
    // Load is refused before the library is asked, so no load call may be recorded at all.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string &c) { return c.rfind("KESTFlashCacheLoad", 0) == 0; }),
        0);
}

// The change has to find the entry that belongs to the space. With another space's entry at the
// head of the list, code that edited the first one would be caught here.
TEST_F(CachedVolume, AChangeEditsOnlyTheSpacesOwnConfiguration)
{
    const std::string otherUuid = StorageFixture::DefaultUuid(4);
    // The other space's configuration is the head of the library's list.
    library_.configs.insert(library_.configs.begin(), Conf("/dev/md4", "/volume2", otherUuid));
    InstallFlashCacheLibrary(library_);
    VSPACE_CHANGE_ARGS path = {VSPACE_CHANGE_SPACE_PATH, space_, volumeUuid_.c_str(), nullptr,
                               "/volume9"};
    ASSERT_EQ(Row().change(&path), 0);
    std::vector<FlashCacheConf> configs = FlashCacheConfigs();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].spacePath, "/volume2");
    EXPECT_EQ(configs[1].spacePath, "/volume9");

    // A new RAID uuid: the configuration moves to it.
    snprintf(space_->szSpacePath, sizeof space_->szSpacePath, "/volume9");
    VSPACE_CHANGE_ARGS raid = {VSPACE_CHANGE_RAID_UUID, space_, volumeUuid_.c_str(),
                               "new-raid-uuid", nullptr};
    EXPECT_EQ(Row().change(&raid), 0);
    configs = FlashCacheConfigs();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].raidUuid, otherUuid);
    EXPECT_EQ(configs[1].raidUuid, "new-raid-uuid");

    // A space without a configuration of its own.
    snprintf(space_->szSpacePath, sizeof space_->szSpacePath, "/volume5");
    EXPECT_EQ(Row().change(&path), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "vspace_flash_cache.cpp:%d Failed to get cache config"));
    // With no change flag set there is nothing to do, and the call succeeds even though this space
    // has no configuration.
    VSPACE_CHANGE_ARGS nothing = {0, space_, nullptr, nullptr, nullptr};
    EXPECT_EQ(Row().change(&nothing), 0);
}

// ---- From the cache to the deletion ----

// The steps, in order; each starts where the one before left the volume.
enum Step { kAddCache, kAddOrigin, kRemoveOrigin, kDelete };

// Runs the life of a cached volume as numbered steps, so that a test can bring the volume to the
// start of any step and compare the state before and after it.
class CachedVolumeLife : public CachedVolume {
protected:
    // Returns the result of the call behind the step. `top` is filled by the layer steps; the
    // deletion works by device path and leaves it untouched.
    int Run(Step step, char *top)
    {
        switch (step) {
        case kAddCache:
            return AddCache(top);
        case kAddOrigin:
            return KESTVirtualSpaceCreate(space_, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, top,
                                          VSPACE_DEV_PATH_SIZE);
        case kRemoveOrigin:
            return KESTVirtualSpaceDelete(space_, VSPACE_TYPE_SNAPSHOT_ORG, top,
                                          VSPACE_DEV_PATH_SIZE);
        case kDelete:
            return KESTSpaceDelete("/dev/md2");
        }
        return -1;
    }
    // Stops before the given step: for kDelete it adds the cache, adds the origin and removes it
    // again, so the deletion starts with the cache directly on md2. A failed assertion returns
    // from this helper but not from the test that called it.
    void RunUpTo(Step step)
    {
        for (int done = kAddCache; done < step; ++done) {
            char top[VSPACE_DEV_PATH_SIZE] = "";
            ASSERT_EQ(Run(static_cast<Step>(done), top), 0) << done;
        }
    }

    // What a failed step must leave as it was: the status file, the mapper devices dmsetup knows
    // and whether both arrays are still detected. The caches loaded in the library are not part of
    // it.
    struct State {
        std::string status;
        std::vector<std::string> mapped;
        bool md2, md3;
        bool operator==(const State &o) const
        {
            return status == o.status && mapped == o.mapped && md2 == o.md2 && md3 == o.md3;
        }
    };
    State Now()
    {
        return {Status(), DmsetupDevices(), KESTRaidIsDetected("/dev/md2") == 1,
                KESTRaidIsDetected("/dev/md3") == 1};
    }
    // An exclusive lock can be had just when nobody holds the file, so this shows that an
    // operation let go of its lock.
    static bool LayerLockFree() { return LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_EX); }
};

// The library's calls that change something.
Calls Changes(const Calls &calls)
{
    Calls changes;
    for (const std::string &call : calls) {
        for (const char *verb :
             {"Create", "Load", "Unload", "Destroy", "DoSysctls", "ConfigDelete"}) {
            // The blank after the verb makes the match exact, so a call matches at most one verb
            // and is added once. Reads such as StatGet and stores such as ConfigSet fall out.
            if (call.rfind(std::string("KESTFlashCache") + verb + " ", 0) == 0) {
                changes.push_back(call);
            }
        }
    }
    return changes;
}

// An origin added later goes under the cache, not over it. For that the cache is unloaded and
// loaded again on the new device below, so its own path stays the same for whoever uses the top of
// the stack.
TEST_F(CachedVolumeLife, TheCacheStaysOnTopOfTheOriginAndGoesWithItsVolume)
{
    char top[VSPACE_DEV_PATH_SIZE] = "";
    ASSERT_EQ(Run(kAddCache, top), 0);
    EXPECT_STREQ(top, "/dev/mapper/fc-md3");

    Calls calls;
    // Two records of the same run: the library's calls inside, the command line tools outside.
    Calls tools = StandInCallsDuring(
        [&] { calls = LibraryCallsDuring([&] { ASSERT_EQ(Run(kAddOrigin, top), 0); }); });
    EXPECT_EQ(Changes(calls), (Calls{"KESTFlashCacheUnload /dev/mapper/fc-md3",
                                     "KESTFlashCacheLoad /dev/md3 /dev/mapper/vol1-origin 128"}));
    EXPECT_EQ(tools, (Calls{"/sbin/dmsetup create vol1-origin"}));
    // Compared in two parts so that the device's length in sectors, which stands between them,
    // need not be spelled out.
    EXPECT_EQ(DmsetupTables().back().rfind("create vol1-origin: 0 ", 0), 0u);
    EXPECT_NE(DmsetupTables().back().find(" snapshot-origin /dev/md2"), std::string::npos);
    EXPECT_EQ(Status(),
              Line("SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/fc-md3,"
                   "REFERENCE:/volume1"));
    EXPECT_STREQ(top, "/dev/mapper/fc-md3");
    // Read anew, because space_ was filled before the layers were there.
    SPACE_INFO *listed = Space("/dev/md2");
    ASSERT_NE(listed, nullptr);
    EXPECT_STREQ(listed->szTopLayerDev, "/dev/mapper/fc-md3");
    EXPECT_STREQ(listed->szSnapshotOrgDev, "/dev/mapper/vol1-origin");
    KESTSpaceInfoFree(listed);

    calls = LibraryCallsDuring([&] { ASSERT_EQ(Run(kRemoveOrigin, top), 0); });
    // The reverse of the above: unloaded from the origin, then loaded straight on md2.
    EXPECT_EQ(Changes(calls), (Calls{"KESTFlashCacheUnload /dev/mapper/fc-md3",
                                     "KESTFlashCacheLoad /dev/md3 /dev/md2 128"}));
    EXPECT_EQ(Status(), Line("SPACE:/dev/md2,FCACHE:/dev/mapper/fc-md3,REFERENCE:/volume1"));
    EXPECT_TRUE(DmsetupDevices().empty());

    // Deleting the volume takes the cache down first, in the same order as removing the layer by
    // itself, and then removes both arrays.
    calls = LibraryCallsDuring([&] { ASSERT_EQ(Run(kDelete, top), 0); });
    EXPECT_EQ(Changes(calls),
              (Calls{"KESTFlashCacheDoSysctls 4 0 /dev/md3 /dev/md2",
                     "KESTFlashCacheUnload /dev/mapper/fc-md3", "KESTFlashCacheDestroy /dev/md3",
                     "KESTFlashCacheConfigDelete 5 (null) /volume1"}));
    EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), 0);
    EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 0);
    // Members of both arrays: no superblock may remain, or the arrays could be assembled again.
    for (const char *member : {"/dev/sda5", "/dev/sdb5", "/dev/sde1"}) {
        RAID_SUPERBLOCK sb = {};
        EXPECT_NE(KESTRaidSuperblockGet(member, &sb), 1) << member;
    }
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Spaces(), Lines{});
    EXPECT_TRUE(XmlAccepted());
    EXPECT_TRUE(FlashCacheCaches().empty());
    EXPECT_TRUE(LayerLockFree());
}

// One failure to cause in one step. At most one of the two sources is set in a row.
struct Failure {
    const char *what;
    Step step;
    const char *libraryCall;  // failing, or null
    unsigned dmsetupCall;     // 0: none
    bool stateKept;           // the line, the mapper and md devices as before
};

// Found by googletest through the argument's type; without it a failing row would be printed as
// raw bytes.
void PrintTo(const Failure &f, std::ostream *out)
{
    *out << f.what;
}

class CachedVolumeFailure : public CachedVolumeLife,
                            public ::testing::WithParamInterface<Failure> {};

TEST_P(CachedVolumeFailure, FailsAndFreesTheLock)
{
    const Failure &f = GetParam();
    // The failure is armed after the earlier steps are done. Armed sooner, it would strike one of
    // them, since the cache is also unloaded when the origin is added and removed.
    RunUpTo(f.step);
    if (f.libraryCall != nullptr) {
        FailFlashCacheCall(f.libraryCall);
    }
    if (f.dmsetupCall != 0) {
        FailDmsetupCall(f.dmsetupCall);
    }
    const State before = Now();
    char top[VSPACE_DEV_PATH_SIZE] = "";
    EXPECT_EQ(Run(f.step, top), -1);
    // Where the flag is false the state is not compared at all. Those rows fail on storing or
    // deleting the configuration, when the cache itself has already been made or destroyed.
    if (f.stateKept) {
        EXPECT_TRUE(Now() == before) << Now().status;
    }
    // A failed step must still release its locks, or the next operation on any space would wait
    // for them.
    EXPECT_TRUE(LayerLockFree());
    EXPECT_TRUE(LockFreeElsewhere(SPACE_LOCK_LVM_VG));
}

// `what` becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EachCall, CachedVolumeFailure,
    ::testing::Values(Failure{"Create", kAddCache, "KESTFlashCacheCreate", 0, true},
                      Failure{"ConfigSet", kAddCache, "KESTFlashCacheConfigSet", 0, false},
                      Failure{"UnloadBelowOrigin", kAddOrigin, "KESTFlashCacheUnload", 0, true},
                      Failure{"OriginCreate", kAddOrigin, nullptr, 1, true},
                      Failure{"StatGet", kDelete, "KESTFlashCacheStatGet", 0, true},
                      Failure{"DoSysctls", kDelete, "KESTFlashCacheDoSysctls", 0, true},
                      Failure{"Unload", kDelete, "KESTFlashCacheUnload", 0, true},
                      Failure{"Destroy", kDelete, "KESTFlashCacheDestroy", 0, true},
                      Failure{"ConfigDelete", kDelete, "KESTFlashCacheConfigDelete", 0, false}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.what); });

// ---- A pool's cached volume ----

TEST(CachedPoolVolume, TheCacheGoesFirstThenTheVolumeItsKeysAndItsLine)
{
    StorageFixture storage;
    // This test has no fixture class, so it sets up for itself what CachedVolume does in SetUp.
    mkdir("/etc/space", 0700);
    storage.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    storage.AddGroup(
        {"vg1000",
         "vg1000-uuid",
         8 * kGiB,
         4 * kGiB,
         4194304,
         true,
         {"/dev/md2"},
         {{KEST_POOL_META_LV_NAME, "ra-uuid", 1024 * 1024}, {"volume_1", "v1-uuid", 2 * kGiB}}});
    // The volume has three keys in the pool's metadata, its own and two for its cache. All three
    // must be gone after the deletion.
    WritePoolMeta(
        "/dev/vg1000/" KEST_POOL_META_LV_NAME,
        {{"volume_1", "first"}, {"volume_1_cache_mode", "1"}, {"volume_1_cache_uuid", "ssd-uuid"}});
    WriteBlock({"/dev/sda", "/dev/sdb"},
               SpaceBlock(SPACE_TYPE_POOL, "", "/dev/vg1000", "vg1000-uuid").get());
    storage.AddPartition("sde1");
    StorageArray md3 = InSyncArray(3, 1, {"sde1"});
    md3.componentKB = kGiB / kKiB;
    storage.AddArray(md3);
    // In a pool many volumes share the arrays, so the SSD space refers to the logical volume's
    // uuid and not to a RAID uuid.
    Block ssd = SpaceBlock(SPACE_TYPE_SSD_CACHE, "v1-uuid");
    QLIBCSzListPush(&ssd->pRaidUUIDs, StorageFixture::DefaultUuid(3).c_str());
    WriteBlock({"/dev/sde"}, ssd.get());
    ASSERT_EQ(KESTSpaceMapFileDump(), 2);
    WriteFile("/etc.defaults/kestinfo.conf",
              ReadFile("/etc.defaults/kestinfo.conf") + "support_ssd_cache=\"yes\"\n");
    WriteSettings("/etc/kestinfo.conf", {{"min_cache_size_gb", "1"}});
    Memory(4194304, 1048576, 524288, 1048576);
    FlashCacheLibrary library;
    FlashCacheConf conf;
    conf.ssdUuid = StorageFixture::DefaultUuid(3);
    conf.ssdDev = "/dev/md3";
    // For a pool's volume this field holds the logical volume's uuid, the same one the SSD space's
    // block carries.
    conf.raidUuid = "v1-uuid";
    conf.devPath = "/dev/vg1000/volume_1";
    conf.spacePath = "/volume1";
    library.configs = {conf};
    library.countByMem = int64_t(100 * kGiB);
    InstallFlashCacheLibrary(library);

    SPACE_INFO *volume = nullptr;
    ASSERT_EQ(KESTSpaceInfoGet("/dev/vg1000/volume_1", &volume), 1);
    char top[VSPACE_DEV_PATH_SIZE] = "";
    ASSERT_EQ(KESTVirtualSpaceCreate(volume, VSPACE_TYPE_FCACHE, nullptr, top, sizeof top), 0);
    // The record is no longer needed, as the deletion looks the volume up by its path.
    KESTSpaceInfoFree(volume);
    EXPECT_STREQ(top, "/dev/mapper/fc-md3");

    Calls calls;
    Calls tools = StandInCallsDuring([&] {
        calls = LibraryCallsDuring([] { EXPECT_EQ(KESTSpaceDelete("/dev/vg1000/volume_1"), 0); });
    });
    // The same order as for a volume on an array of its own, with the logical volume as the cached
    // device.
    EXPECT_EQ(Changes(calls),
              (Calls{"KESTFlashCacheDoSysctls 4 0 /dev/md3 /dev/vg1000/volume_1",
                     "KESTFlashCacheUnload /dev/mapper/fc-md3", "KESTFlashCacheDestroy /dev/md3",
                     "KESTFlashCacheConfigDelete 5 (null) /volume1"}));
    EXPECT_NE(std::find(tools.begin(), tools.end(), "/sbin/lvremove -f /dev/vg1000/volume_1"),
              tools.end());
    // The file is still there but empty: the volume's line was the last one.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_STATUS_FILE), "");
    EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 0);
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    EXPECT_EQ(KESTSpacePoolMetaEnum("/dev/vg1000", &hash), 0);
    EXPECT_EQ(QLIBCSzHashGetValue(hash, "volume_1"), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(hash, "volume_1_cache_mode"), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(hash, "volume_1_cache_uuid"), nullptr);
    QLIBCSzHashFree(hash);
    // The pool outlives its volume: the array and the group stay, while the SSD cache space is no
    // longer listed.
    EXPECT_EQ(Spaces(), (Lines{"4 /dev/vg1000 [/dev/vg1000] raids=/dev/md2 vg=/dev/vg1000"}));
    EXPECT_TRUE(XmlAccepted());
    EXPECT_TRUE(LockFreeElsewhere(SPACE_LOCK_LVM_VG));
}

}  // namespace
