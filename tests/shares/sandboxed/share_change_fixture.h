#ifndef KEST_TESTS_SHARE_CHANGE_FIXTURE_H
#define KEST_TESTS_SHARE_CHANGE_FIXTURE_H

// An appliance whose shares change: two internal volumes (tmpfs, so that a
// move between them is a real copy), the share tools as stand-ins
// (standin_share_tools.h), plugin scripts that record their environment, and
// recording doubles of the services calls.

#include <optional>
#include <string>
#include <vector>

#include "kest_share.h"
#include "kest_share_enc.h"
#include "share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_share_tools.h"
#include "support/storage/space_list_fixture.h"

namespace kest::test {

// The plugin variables each hook records.
extern const std::vector<std::string> kSetVariables;
extern const std::vector<std::string> kDeleteVariables;

// Run by the share-update double, between the store and the data's final
// placement.
extern void (*onShareUpdate)();

// What the share-change tests read and write with, and smb.conf's global
// section that every case starts from: `using namespace
// kest::test::change_tests;` in a test file.
namespace change_tests {
using kest::test::Exists;
using kest::test::FileLines;
using kest::test::ReadFile;
using kest::test::SettingValue;
using kest::test::WriteFile;
using Strings = std::vector<std::string>;
inline const std::string kGlobalConf = "[global]\n\tworkgroup = WORKGROUP\n";
}  // namespace change_tests

class ShareChangeTest : public ShareTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record of the share of name and path (other fields plain).
    static KESTSHARE *NewShare(const std::string &name, const std::string &path,
                               uint32_t flags = 0);
    // KESTShareSet of a fresh record; the record's flags after it.
    static int Set(const char *oldName, const std::string &name, const std::string &path,
                   uint32_t flags = 0, uint32_t *pFlags = nullptr);
    // The path of smb.conf's section, or "<absent>".
    static std::string ConfPath(const std::string &section);
    static std::vector<std::string> ConfSections();
    // The services calls recorded ("reload", "update Old New /path", ...).
    static std::vector<std::string> &ServiceCalls();
    // Writes a key file of the share in key mode 2 (as the web interface
    // does before encrypting).
    static void WriteKey(const std::string &name, const std::string &passphrase);
    // A cleared encryption context naming the share, with a passphrase
    // and a key mode.
    static KEST_SHARE_ENC_CTX Ctx(const std::string &name, const std::string &passphrase = "",
                                  int mode = 0);
    // True when something is mounted at or below the path.
    static bool Mounted(const std::string &path);
    // Paths below a folder, relative, sorted ("a", "a/b").
    static std::vector<std::string> Tree(const std::string &root);

    // Made in SetUp, before the umount stand-in (its storage stand-ins
    // take /bin/umount).
    std::optional<SpaceList> spaces_;
};

}  // namespace kest::test

#endif
