#ifndef KEST_TESTS_MIGRATION_CASE_H
#define KEST_TESTS_MIGRATION_CASE_H

// One case of the migration fixtures: a folder of tests/migration/fixtures
// holding
//   VERSION     the version file of the system before the upgrade (-p)
//   before/     the tree copied into the sandbox's root before the walks
//   expected/   the tree after every walk
//   case        what else the case says, a line each ("#" begins a comment):
//     walk EVENT...            one walk: "updater -c EVENT -p VERSION" for each
//                              event in turn; a line per walk (default: two walks
//                              of before_space_assemble before_scemd_start
//                              before_network_start before_service_start)
//     status CODE...           the exit status of each event of the walk
//                              (default 0)
//     log PRIORITY TEXT        a record the walk logs ("%d": any number)
//     absent TEXT              a text no record of the walk holds
//     ran [BUILD...]           the builds of the driver's "update config for
//                              version" lines of the walk, in order
//     usr PATH                 a path below /usr compared with all below it
//     mode TREE PATH MODE      the octal mode of an entry of before/, expected/
//                              or both (TREE)
//     file TREE PATH KIND ARG  a binary entry: "zone NAME" (the zone file),
//                              "sql SQL" (an SQLite database made by the
//                              statements; "@FILE" reads them from a file of
//                              the case) or "ringlog FILE" (a binary ring log
//                              from a file of the case, as
//                              support/formats/ring_log.h reads it)
//     standin PATH             a program that records its command lines
//     call LINE                a command line the stand-ins record in the
//                              walk, in order (with a standin line: none else)
//     check PATH ARG...        a program that exits 0 after every walk
//     prints TEXT              what the check before it prints
//     zone NAME MACHINE-ZONE   the appliance's zone NAME from this machine's
//                              tzdata (support/appliance/zone_files.h), with the others
//                              of the case in the zone list
//     crond                    a crond that counts the HUPs it gets, behind
//                              /var/run/crond.pid
//     hups N                   the HUPs sent to crond in the walk (default 0); HUPs
//                              sent close together may reach it as one, so
//                              1 to N arrive
//     veth NAME [ADDRESS]      a network interface, up
//     domain-tools             the Samba and domain tools' stand-in answering
//                              for the domain of support/stand-ins/domain_tools.h
//     ebox HOST UNIQUE DISKS   an expansion unit: the chip of SCSI host HOST of
//                              model UNIQUE serving DISKS ("/dev/sdga,/dev/sdgb"),
//                              and the BIOS device saying units are supported
//     hold LOCK                another process holds /tmp/lock/LOCK
//                              exclusively during the walks, which run the
//                              updater without pauses (its lock waits give up
//                              at once)
//     unmarked                 the walks run on a root without the sandbox's
//                              marker
//     before-from CASE         before/ is that of another case
//     unchanged                expected/ is before/: the walks change nothing
// Lines status, log, absent, ran, call and hups that follow a walk line speak of
// that walk (status, ran and call in place of what is said of every walk);
// before the first walk line, of every walk.
// Entries of before/ and expected/ have mode 0755 (folders and executable
// files) or 0644; a folder holding only a file ".empty" is an empty folder.
// In files, "{{crypt:TEXT}}" stands for TEXT as QLIBCryptSzEncrypt stores it,
// "{{crypt-first:TEXT}}" for its first scrambled form (every scrambled byte
// and the terminator) and "{{crypt-old:TEXT}}" for that form as the first
// scrambling firmware wrote it (cut before a group of three that begins with
// a 0 byte).

#include <string>
#include <utility>

#include <vector>

#include "support/harness/file_tree.h"

namespace kest::test {

struct MigrationCase {
    struct Log {
        int priority;
        std::string text;
    };
    // What the case says of a walk.
    struct Said {
        bool statusesGiven = false;
        std::vector<int> statuses;  // per event
        std::vector<Log> logs;
        std::vector<std::string> absent;
        bool ranGiven = false;
        std::vector<std::string> ran;
        bool callsGiven = false;
        std::vector<std::string> calls;
        bool hupsGiven = false;
        int hups = 0;
    };
    struct Walk {
        std::vector<std::string> events;
        Said said;
    };
    struct Mode {
        std::string tree;
        std::string path;
        unsigned mode;
    };
    struct Input {
        std::string tree;
        std::string path;
        std::string kind;
        std::string argument;
    };
    struct Check {
        std::vector<std::string> argv;
        bool hasOutput = false;
        std::string output;
    };

    std::string name;
    std::string dir;
    std::string beforeDir;
    std::vector<Walk> walks;
    Said every;
    std::vector<std::string> usr;
    std::vector<Mode> modes;
    std::vector<Input> inputs;
    std::vector<std::string> standIns;
    std::vector<Check> checks;
    std::vector<std::pair<std::string, std::string>> zones;
    bool crond = false;
    std::vector<std::pair<std::string, std::string>> interfaces;
    bool domainTools = false;
    struct EBox {
        unsigned host;
        std::string unique;
        std::string disks;
    };
    std::vector<EBox> eboxes;
    std::vector<std::string> heldLocks;
    bool unmarked = false;
    bool unchanged = false;

    // What is said of every walk and of walk i.
    Said ForWalk(size_t i) const;
};

// The names of the cases' folders, sorted.
std::vector<std::string> MigrationCaseNames();
// Throws with the line when the case file says something it cannot.
MigrationCase ReadMigrationCase(const std::string &name);

// A fixture file's content with its "{{...}}" values filled in.
std::string FillValues(const std::string &content);
// The bytes of an entry of a "file" line.
std::string MakeBinaryInput(const MigrationCase &c, const MigrationCase::Input &input);

// The entries of the case's tree "before" or "expected" as they stand in
// the root: values filled in, modes set, binary entries made.
FileTree CaseTree(const MigrationCase &c, const std::string &tree);
// Puts a tree into the root, parents first; folders already there keep
// their modes.
void Populate(const FileTree &tree);
// Puts the case's tree "before" into the root, with the stand-ins, zones and
// network interfaces the case's walks need.
void LayCaseRoot(const MigrationCase &c, const FileTree &before);

}  // namespace kest::test

#endif
