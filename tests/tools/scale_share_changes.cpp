// The scale rows of share lookups and changes: many shares written as their
// writers leave them, then lookups and changes timed over them.

#include "scale_share_changes.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "kest_nfs.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_share_index.h"
#include "qlib_mresult.h"
#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "support/storage/space_list_fixture.h"

namespace kest::tools {

namespace {

using namespace kest::test;

// The per-request rows time this many requests and show one.
constexpr int kRequests = 200;

// The shares are numbered from 1, as WriteShares lays them, so only 1 up to the share count names
// one that exists. ChangeSharePath takes the same number.
std::string ChangeShareName(int i)
{
    return "share" + std::to_string(i);
}

std::string ChangeSharePath(int i)
{
    return "/volume1/" + ChangeShareName(i);
}

// As the share writer leaves them, each its own folder; and each share's
// NFS rule as the rule writer leaves it.
void WriteShares(int shares)
{
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n";
    std::string exports;
    for (int i = 1; i <= shares; ++i) {
        conf += "[" + ChangeShareName(i) + "]\n\tpath = " + ChangeSharePath(i) +
                "\n\tcomment = Share " + std::to_string(i) +
                "\n\tbrowseable = yes\n\tguest ok = no\n\twriteable = no\n"
                "\twrite list = @users\n";
        exports += ChangeSharePath(i) +
                   "\t192.168.1.0/24(rw,async,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
                   "anonuid=1025,anongid=100)\n";
    }
    WriteFile(KEST_SMB_CONF, conf);
    WriteFile(KEST_NFS_EXPORTS, exports);
}

// Into one buffer that keeps its pages.
void ReadInto(const std::string &path, std::string &buffer)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "reading " + path);
    // Seeking to the end gives the size; pread below takes its own offset, so no seek back is
    // needed, and it must return the whole size at once or the read counts as failed.
    off_t size = lseek(fd, 0, SEEK_END);
    buffer.resize(static_cast<size_t>(size));
    Check(pread(fd, &buffer[0], buffer.size(), 0) == size, "reading " + path);
    close(fd);
}

// One page of the database, as a lookup that knows where to look reads it.
void ReadPage(int request, std::string &page)
{
    int fd = open(KEST_SHARE_DB_PATH, O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "reading the share database");
    // Whole pages only, and there must be at least one, as the request is taken modulo this count.
    // With 10 pages, request 23 reads page 3, at offset 12288. `page` must already be 4096 bytes
    // long.
    off_t pages = lseek(fd, 0, SEEK_END) / 4096;
    Check(pread(fd, &page[0], 4096, (request % pages) * 4096) == 4096, "a page");
    close(fd);
}

// The per-request rows' floor: a page of the database read per request.
void ReadPages()
{
    std::string page(4096, '\0');
    for (int request = 0; request < kRequests; ++request) {
        ReadPage(request, page);
    }
}

// A file below a share, one share after another over the whole list.
std::string FileOf(int shares, int request, const char *name)
{
    // 7919 is prime, so the stride reaches every share before it repeats one, unless the count is
    // a multiple of 7919. With 1000 shares, requests 0, 1 and 2 go to share1, share920 and
    // share839 rather than to neighbours in the list.
    return ChangeSharePath(request * 7919 % shares + 1) + "/photos/2024/" + name;
}

// Turns a batch's seconds into one request's by dividing both series in place: a batch of 0.04 s
// becomes 0.0002 s. Measure has printed its line by then, so that line shows the whole batch and
// the Row kept shows one request.
Row PerRequest(Row row)
{
    for (Times *times : {&row.op, &row.floor}) {
        for (double &seconds : times->seconds) {
            seconds /= kRequests;
        }
    }
    return row;
}

void LookupRows(int shares, const std::string &size, int rounds, std::vector<Row> &rows)
{
    const auto floor = ReadPages;
    // Built before any timing, so the rows below time the calls and not the making of strings.
    // ShareChangeRows makes the photos/2024 folders but not the files these paths name.
    std::vector<std::string> files;
    std::vector<std::string> renamed;
    for (int request = 0; request < kRequests; ++request) {
        files.push_back(FileOf(shares, request, "IMG_0001.JPG"));
        renamed.push_back(FileOf(shares, request, "IMG_0001.jpg"));
    }
    rows.push_back(PerRequest(Measure(
        "lookup by path, each", size, rounds,
        [&] {
            for (const std::string &file : files) {
                KESTSHARE *share = nullptr;
                Check(KESTShareGetByAttrStr(file.c_str(), 1, &share) == 0, "a lookup of " + file);
                KESTShareFree(share);
            }
        },
        floor)));
    rows.push_back(PerRequest(Measure(
        "recycle-bin test, each", size, rounds,
        [&] {
            for (const std::string &file : files) {
                Check(KESTShareIsShareRecycle(file.c_str()) == 0, "a recycle-bin test");
            }
        },
        floor)));
    rows.push_back(PerRequest(Measure(
        "index notice: new file, each", size, rounds,
        [&] {
            for (const std::string &file : files) {
                Check(KESTIndexAdd(file.c_str(), nullptr, KEST_INDEX_OP_ADD_FILE) == 0, "a notice");
            }
        },
        floor)));
    rows.push_back(PerRequest(Measure(
        "index notice: rename, each", size, rounds,
        [&] {
            for (int request = 0; request < kRequests; ++request) {
                // The new path goes first and the old one second, where the notice of a new file
                // passes null. Both lists are filled by the same request number, so a pair differs
                // only in the case of its extension.
                Check(KESTIndexAdd(renamed[request].c_str(), files[request].c_str(),
                                   KEST_INDEX_OP_RENAME_FILE) == 0,
                      "a notice");
            }
        },
        floor)));
}

// A share's comment changed as the administrator's tools change it.
class CommentChanger {
public:
    // Needs at least 2 shares: 1 / 2 is 0, and there is no share0. ChangeRows deletes this same
    // middle share.
    explicit CommentChanger(int shares) : name_(ChangeShareName(shares / 2)) {}

    void operator()()
    {
        KESTSHARE *share = nullptr;
        Check(KESTShareGet(name_.c_str(), &share) == 0, "the share");
        // The count makes each text differ from the one this object set before, so a repeated call
        // still has something to change.
        std::string comment = "Changed " + std::to_string(++changes_);
        // A plain struct copy whose pointers are still those of `share`, except the comment, which
        // points into the local string. It owns nothing and is not freed, and `share` has to stay
        // alive until KESTShareAlloc has returned.
        KESTSHARE edited = *share;
        edited.szComment = &comment[0];
        KESTSHARE *changed = KESTShareAlloc(&edited);
        KESTShareFree(share);
        Check(changed != nullptr && KESTShareSet(name_.c_str(), changed, nullptr) == 0,
              "the change");
        KESTShareFree(changed);
    }

private:
    std::string name_;
    int changes_ = 0;
};

// Each request right after a share's change, as a file service asks while a
// script changes share after share: only the requests are timed, the floor
// as for the settled rows.
Row AfterEachChange(const std::string &operation, const std::string &size, int rounds,
                    CommentChanger &change, const std::function<void(int)> &request,
                    const std::function<void()> &floor)
{
    constexpr int kChanges = 50;
    Row row{operation, size, {}, {}};
    for (int round = 0; round < rounds; ++round) {
        double seconds = 0;
        for (int i = 0; i < kChanges; ++i) {
            // Outside the clock: `request` is timed alone, right behind it, and the 50 times are
            // averaged into one sample per round.
            change();
            auto start = Clock::now();
            request(i);
            seconds += Since(start);
        }
        row.op.seconds.push_back(seconds / kChanges);
        auto start = Clock::now();
        floor();
        // `floor` must do the work of kRequests requests per call, as ReadPages does, since its
        // single timing is divided by that to stand beside one request of the operation.
        row.floor.seconds.push_back(Since(start) / kRequests);
    }
    printf("  %-34s %-14s %9.4f ms (floor %7.4f ms)\n", operation.c_str(), size.c_str(),
           row.op.Best() * 1e3, row.floor.Best() * 1e3);
    return row;
}

void RightAfterRows(int shares, const std::string &size, int rounds, std::vector<Row> &rows)
{
    const auto floor = ReadPages;
    CommentChanger change(shares);
    // Unlike the lists in LookupRows, the path is built inside the timed request. The file name is
    // one that LookupRows does not use, and the request number runs from 0 to 49.
    auto file = [&](int request) { return FileOf(shares, request, "IMG_0002.JPG"); };
    rows.push_back(AfterEachChange(
        "lookup by path, after a change", size, rounds, change,
        [&](int request) {
            KESTSHARE *share = nullptr;
            Check(KESTShareGetByAttrStr(file(request).c_str(), 1, &share) == 0, "a lookup");
            KESTShareFree(share);
        },
        floor));
    rows.push_back(AfterEachChange(
        "recycle-bin test, after a change", size, rounds, change,
        [&](int request) {
            Check(KESTShareIsShareRecycle(file(request).c_str()) == 0, "a recycle-bin test");
        },
        floor));
    rows.push_back(AfterEachChange(
        "index notice: new file, after a change", size, rounds, change,
        [&](int request) {
            Check(KESTIndexAdd(file(request).c_str(), nullptr, KEST_INDEX_OP_ADD_FILE) == 0,
                  "a notice");
        },
        floor));
}

void ChangeRows(int shares, const std::string &size, int rounds, std::vector<Row> &rows)
{
    // Taken once, before this function's first change, so each put-back restores the same two
    // texts.
    const std::string conf = Slurp(KEST_SMB_CONF);
    const std::string exports = Slurp(KEST_NFS_EXPORTS);
    std::string buffer;
    const int middle = shares / 2;
    const std::string name = ChangeShareName(middle);
    CommentChanger change(shares);
    rows.push_back(Measure(
        "share comment change", size, rounds, [&] { change(); },
        [&] {
            ReadInto(KEST_SMB_CONF, buffer);
            // Spill adds its own suffix, writes there and renames to this name, so the floor
            // leaves the live configuration alone.
            Spill(KEST_SMB_CONF ".floor", buffer);
        }));
    // Each round deletes the same share, put back untimed.
    auto putBack = [&] {
        // The files go back first and the database is rebuilt over them. Measure calls this before
        // the first round and after each one, so the share also exists again, with its rule, for
        // the NFS rule read further down.
        WriteFile(KEST_SMB_CONF, conf);
        WriteFile(KEST_NFS_EXPORTS, exports);
        Check(KESTShareDBRebuild() == 0, "the share database build");
    };
    rows.push_back(Measure(
        "share deletion, data kept", size, rounds,
        [&] {
            PQLIBMRESULT result = QLIBCMResultAlloc();
            const char *names[] = {name.c_str()};
            Check(result != nullptr && KESTShareDelete(names, 1, 0, &result) == 0, "the deletion");
            QLIBCMResultFree(result);
        },
        [&] {
            // WriteShares put the share into both files, a section in one and a rule in the other,
            // so the floor rewrites both.
            ReadInto(KEST_SMB_CONF, buffer);
            Spill(KEST_SMB_CONF ".floor", buffer);
            ReadInto(KEST_NFS_EXPORTS, buffer);
            Spill(KEST_NFS_EXPORTS ".floor", buffer);
        },
        putBack));
    const std::string path = ChangeSharePath(middle);
    rows.push_back(Measure(
        "NFS rule read", size, rounds,
        [&] {
            KEST_NFS_RULE_LIST *list = nullptr;
            // 1, not 0, is the good answer here; WriteShares gave this path one rule.
            Check(KESTNFSRuleGet(KEST_NFS_EXPORTS, path.c_str(), &list) == 1, "the rule read");
            KESTNFSRuleListFree(list);
        },
        [&] { ReadInto(KEST_NFS_EXPORTS, buffer); }));
}

}  // namespace

void ShareChangeRows(const std::vector<int> &shareCounts, int rounds, std::vector<Row> &rows)
{
    MountVolume("/volume1", 64u << 20);
    SpaceList spaces;
    spaces.Set({{"/volume1", "/dev/md2"}});
    spaces.WriteDefaults({{"maxdisks", "4"}, {"supportNFS", "yes"}, {"supportphoto", "yes"}});
    WriteFile("/etc/kestinfo.conf", "");
    // The accounts the shares' lists name.
    WriteFile(
        "/etc/passwd",
        "root:x:0:0:root:/root:/bin/sh\nuser1:x:1026:100::/var/services/homes/user1:/sbin/nologin\n");
    WriteFile("/etc/shadow", "root:*:18000:0:99999:7:::\nuser1:*:18000:0:99999:7:::\n", 0600);
    WriteFile("/etc/group", "#$_@GID__INDEX@_$70000$\nusers:x:100:user1\n");
    WriteFile("/etc/group_desc", "users:Every user\n");
    WriteFile("/etc/kestuser.conf", "#$_@UID__INDEX@_$1027$\n");
    WriteFile("/etc/kestappprivilege.conf", "");
    WriteFile("/usr/kest/etc/private/smbpasswd", "", 0600);
    for (int shares : shareCounts) {
        const std::string size = std::to_string(shares) + " shares";
        WriteShares(shares);
        for (int i = 1; i <= shares; ++i) {
            sandbox::MakeDirs(ChangeSharePath(i) + "/photos/2024");
        }
        Check(KESTShareDBRebuild() == 0, "the share database build");
        // Requests come long after the last change: the database has settled.
        sleep(3);
        // The order matters: these lookups need the settled database, while the two groups after
        // them change shares.
        LookupRows(shares, size, rounds, rows);
        RightAfterRows(shares, size, rounds, rows);
        ChangeRows(shares, size, rounds, rows);
    }
    // The walk's rows after these lay their own /volume1 as a plain folder.
    Check(umount2("/volume1", MNT_DETACH) == 0, "unmounting /volume1");
}

}  // namespace kest::tools
