// The share-change appliance: its volumes, stand-in tools, plugin scripts and
// recording services doubles, and the helpers the tests call.

#include "share_change_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>

#include "core_clock.h"
#include "kest_fs.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "share-changes/share_set_steps.h"
#include "shares/seam/services_calls.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_acltool.h"
#include "support/stand-ins/standin_plugin.h"

namespace kest::test {

const std::vector<std::string> kSetVariables = {"ORIGIN_SHARE_NAME",
                                                "ORIGIN_SHARE_PATH",
                                                "ORIGIN_SHARE_STATUS",
                                                "SHARE_NAME",
                                                "SHARE_PATH",
                                                "SHARE_STATUS",
                                                "RESULT"};
const std::vector<std::string> kDeleteVariables = {
    "NITEMS",       "CLEAN_DATA",        "SHARE_NAME_1", "SHARE_OP_RESULT_1",
    "SHARE_NAME_2", "SHARE_OP_RESULT_2", "RESULT"};

namespace {

// One log for all the doubles below, in call order. ServiceCalls() hands it out by reference, so a
// test can also clear it between two steps.
std::vector<std::string> calls;

}  // namespace

void (*onShareUpdate)() = nullptr;

namespace {

int Reload()
{
    calls.push_back("reload");
    return 0;
}
int Update(const char *oldName, const char *newName, const char *path)
{
    calls.push_back(std::string("update ") + oldName + " " + newName + " " + path);
    // The call is logged first, so the hook already finds its own "update" line in the log.
    if (onShareUpdate != nullptr) {
        onShareUpdate();
    }
    return 0;
}
int LinkRemove(int id)
{
    calls.push_back("linkremove " + std::to_string(id));
    return 0;
}
int TimeMachineSet(const char *oldName, const char *newName)
{
    // A null old name is logged as "-", since a std::string cannot be built from null: null and
    // "Data" give "tmset - Data".
    calls.push_back(std::string("tmset ") + (oldName != nullptr ? oldName : "-") + " " + newName);
    return 0;
}
int TimeMachineDel(const char *name)
{
    calls.push_back(std::string("tmdel ") + name);
    return 0;
}
int Event(int category, int level, unsigned int id, const char *a, const char *, const char *,
          const char *)
{
    char line[64];
    // The id is padded to eight hex digits, so 0x13 in category 1 at level 2 with text "Data"
    // reads "event 1 2 0x00000013 Data". Of the four texts only the first is logged.
    snprintf(line, sizeof line, "event %d %d 0x%08x ", category, level, id);
    calls.push_back(line + std::string(a));
    return 0;
}
// Put in place of clockPause, it returns at once, so code that pauses through that pointer does
// not slow the tests.
void NoPause(uint64_t) {}

// nftw passes its callback no pointer of the caller's, so Tree() leaves its output and root in
// these two. walked points at a local of Tree() and is valid only during the walk.
std::vector<std::string> *walked;
std::string walkRoot;
int Collect(const char *path, const struct stat *, int, struct FTW *)
{
    // The root itself is skipped, and the others lose the root and one slash: below
    // "/volume1/Data", the path "/volume1/Data/a/b" becomes "a/b". The root must be given without
    // a trailing slash for the count to fit.
    if (path != walkRoot) {
        walked->push_back(std::string(path).substr(walkRoot.size() + 1));
    }
    return 0;
}

}  // namespace

void ShareChangeTest::SetUp()
{
    ShareTest::SetUp();
    MountVolume("/volume1", 32u << 20);
    MountVolume("/volume2", 32u << 20);
    KeepRealUmount();
    spaces_.emplace();
    spaces_->Set({{"/volume1", "/dev/md2"}, {"/volume2", "/dev/md3"}});
    calls.clear();
    // The hook is a global, so one that an earlier test set would otherwise run in this one.
    onShareUpdate = nullptr;
    servicesCalls.KESTServiceFileServiceReload = Reload;
    servicesCalls.KESTServiceShareUpdate = Update;
    servicesCalls.KESTServiceLinkRemove = LinkRemove;
    servicesCalls.KESTAFPTimeMachineSet = TimeMachineSet;
    servicesCalls.KESTAFPTimeMachineDel = TimeMachineDel;
    servicesCalls.KESTLogSet1 = Event;
    kest::core::clockPause = NoPause;

    InstallAclToolStandIn();
    InstallShareToolStandIns();
    InstallRecordingPlugin("share_set", "hook", kSetVariables, "2.0");
    InstallRecordingPlugin("share_delete", "hook", kDeleteVariables, "2.0");
    InstallRecordingPlugin("share_encryption_action", "hook",
                           {"SHARE_NAME", "SHARE_PATH", "ENC_ACTION", "RESULT"}, "2.0");
}

void ShareChangeTest::TearDown()
{
    // The defaults return before the base class tears down, so nothing it does there reaches the
    // doubles above.
    servicesCalls = ServicesCallsDefault();
    onShareUpdate = nullptr;
    ShareTest::TearDown();
}

KESTSHARE *ShareChangeTest::NewShare(const std::string &name, const std::string &path,
                                     uint32_t flags)
{
    KESTSHARE share = {};
    std::string comment = "";
    // The record borrows these texts, and comment ends with this function, so the local share
    // itself must never be handed out; the caller gets what KESTShareAlloc makes of it.
    share.szName = const_cast<char *>(name.c_str());
    share.szPath = const_cast<char *>(path.c_str());
    share.szComment = const_cast<char *>(comment.c_str());
    // The three user lists point at the same empty text as the comment, so they are empty rather
    // than null.
    share.szInvalidUsers = share.szWriteList = share.szReadList = share.szComment;
    share.accessType = KEST_SHARE_ACCESS_RW;
    share.browseable = 1;
    share.flags = flags;
    share.cbEncKey = 32;
    return KESTShareAlloc(&share);
}

int ShareChangeTest::Set(const char *oldName, const std::string &name, const std::string &path,
                         uint32_t flags, uint32_t *pFlags)
{
    KESTSHARE *share = NewShare(name, path, flags);
    if (share == nullptr) {
        // Here KESTShareSet was never called, and *pFlags keeps the value the caller gave it.
        return -2;
    }
    int rc = KESTShareSet(oldName, share, nullptr);
    // Read after KESTShareSet, whatever its result, and before the record is freed, so a test sees
    // the flags after a failed change too.
    if (pFlags != nullptr) {
        *pFlags = share->flags;
    }
    KESTShareFree(share);
    return rc;
}

KEST_SHARE_ENC_CTX ShareChangeTest::Ctx(const std::string &name, const std::string &passphrase,
                                        int mode)
{
    KEST_SHARE_ENC_CTX ctx = {};
    // A text too long for its field is cut to fit and still ends in a NUL.
    snprintf(ctx.szShareName, sizeof ctx.szShareName, "%s", name.c_str());
    snprintf(ctx.szPassphrase, sizeof ctx.szPassphrase, "%s", passphrase.c_str());
    ctx.keyMode = mode;
    return ctx;
}

bool ShareChangeTest::Mounted(const std::string &path)
{
    // Only 1 counts as mounted; any other answer, an error code among them, gives false.
    return KESTFSHasMountPoint(path.c_str()) == 1;
}

std::string ShareChangeTest::ConfPath(const std::string &section)
{
    char value[512] = "";
    if (QLIBCFileGetSectionValue(KEST_SMB_CONF, section.c_str(), "path", value, sizeof value) !=
        0) {
        return "<absent>";
    }
    return value;
}

std::vector<std::string> ShareChangeTest::ConfSections()
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    // The call gets the address of the list and may put another in its place, so list is read and
    // freed through the variable only after it.
    QLIBCFileEnumSection(KEST_SMB_CONF, &list);
    std::vector<std::string> names;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        names.push_back(QLIBCSzListItem(list, i));
    }
    QLIBCSzListFree(list);
    return names;
}

std::vector<std::string> &ShareChangeTest::ServiceCalls()
{
    return calls;
}

void ShareChangeTest::WriteKey(const std::string &name, const std::string &passphrase)
{
    KEST_SHARE_ENC_CTX ctx = {};
    snprintf(ctx.szShareName, sizeof ctx.szShareName, "%s", name.c_str());
    snprintf(ctx.szPassphrase, sizeof ctx.szPassphrase, "%s", passphrase.c_str());
    ctx.keyMode = KEST_SHARE_KEY_PLAIN;
    // A failed ASSERT leaves only this function. The calling test goes on unless it checks for a
    // fatal failure itself.
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_KEY_WRITE, &ctx), 0)
        << std::hex << QLIBCErrGet();
}

std::vector<std::string> ShareChangeTest::Tree(const std::string &root)
{
    std::vector<std::string> names;
    walked = &names;
    walkRoot = root;
    // FTW_PHYS lists symbolic links as names and does not follow them, so the walk stays below the
    // root. A root that does not exist gives an empty list.
    nftw(root.c_str(), Collect, 8, FTW_PHYS);
    // A walk meets names in the file system's order, so they are sorted to compare. The order is
    // by bytes: "a", "a.b", "a/b", as "." comes before "/".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kest::test
