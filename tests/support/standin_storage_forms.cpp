/*
 * Answers one command line of a storage tool. Run prints the program's canned text if there is
 * one, and otherwise finds the first row of Forms whose words match and calls its function with
 * the words that stood at "<arg>". The LVM functions load the state afresh on each call and print
 * it in the column layout of their form, while mdadm -E hands the process over to the real tool.
 */
#include "standin_storage_forms.h"

#include <cstdio>
#include <unistd.h>

#include "appliance.h"
#include "lvm_sim.h"
#include "standin_dmsetup.h"

namespace kest::test::standin {

namespace {

constexpr int kUnknownForm = 3;
constexpr int kNotFound = 5;  // the LVM tools' status for a group or volume they do not know

// The listed group of a path; none is said on standard error, as the tools do.
const lvmsim::Group *FindGroup(const lvmsim::State &state, const std::string &path)
{
    for (const lvmsim::Group &group : state.groups) {
        // The whole path is compared, so "vg1" without /dev/ is not found. A group that is not
        // listed counts as unknown.
        if ("/dev/" + group.name == path && lvmsim::Listed(group)) {
            return &group;
        }
    }
    fprintf(stderr, "  Volume group \"%s\" not found\n", path.c_str());
    return nullptr;
}

// mdadm -E <device>: the real tool.
int Examine(const Words &args)
{
    // Text still in the stdio buffer would be lost when execl replaces the process.
    fflush(stdout);
    const char *mdadm = KEST_MDADM_PROGRAM;
    execl(mdadm, "mdadm", "-E", args[0].c_str(), static_cast<char *>(nullptr));
    // Reached only when execl fails, since it does not return otherwise; 127 is the shell's status
    // for a command it cannot find.
    perror(mdadm);
    return 127;
}

int VgsGroups(const Words &)
{
    for (const lvmsim::Group &group : lvmsim::Load().groups) {
        if (lvmsim::Listed(group)) {
            // The sizes end in B because this form asks for bytes without --nosuffix.
            printf("  %s|%s|%lluB|%lluB|%lluB\n", group.name.c_str(), group.uuid.c_str(),
                   static_cast<unsigned long long>(group.bytes),
                   static_cast<unsigned long long>(group.freeBytes),
                   static_cast<unsigned long long>(group.extentBytes));
        }
    }
    return 0;
}

int VgsPvs(const Words &args)
{
    // The group found points into this state, so the state has to stay in a local for as long as
    // the group is used.
    lvmsim::State state = lvmsim::Load();
    const lvmsim::Group *group = FindGroup(state, args[0]);
    if (group == nullptr) {
        return kNotFound;
    }
    for (const std::string &pv : group->pvs) {
        printf("  %s\n", pv.c_str());
    }
    return 0;
}

int VgsLvs(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    const lvmsim::Group *group = FindGroup(state, args[0]);
    if (group == nullptr) {
        return kNotFound;
    }
    for (const lvmsim::LogicalVolume &lv : group->lvs) {
        // This form has --nosuffix, so the size is a bare number, unlike in VgsGroups.
        printf("  %s|%s|%llu\n", lv.name.c_str(), lv.uuid.c_str(),
               static_cast<unsigned long long>(lv.bytes));
    }
    return 0;
}

int PvsList(const Words &)
{
    lvmsim::State state = lvmsim::Load();
    for (const lvmsim::Group &group : state.groups) {
        if (!lvmsim::Listed(group)) {
            continue;
        }
        for (const std::string &pv : group.pvs) {
            // The last column is the size of the whole group, so a group of two physical volumes
            // shows 2 on both of its rows.
            printf("  %s|%s|%s|%zu\n", pv.c_str(), group.name.c_str(), group.uuid.c_str(),
                   group.pvs.size());
        }
    }
    for (const std::string &pv : state.orphanPvs) {
        // Volumes outside a group are checked one by one; those of a group are shown or left out
        // together with it.
        if (lvmsim::PvPresent(pv)) {
            // The three group columns stay empty but keep their separators, as in "/dev/sdc|||".
            printf("  %s|||\n", pv.c_str());
        }
    }
    return 0;
}

// pvs with lv_name: a line per volume on each physical volume (every volume
// spans every one of its group's), a bare line for one without volumes.
int PvsSegments(const Words &)
{
    lvmsim::State state = lvmsim::Load();
    for (const lvmsim::Group &group : state.groups) {
        if (!lvmsim::Listed(group)) {
            continue;
        }
        for (const std::string &pv : group.pvs) {
            for (const lvmsim::LogicalVolume &lv : group.lvs) {
                // Two physical and three logical volumes give six lines. The colon at the end
                // closes the empty origin column.
                printf("  %s:%s:%s:\n", pv.c_str(), group.name.c_str(), lv.name.c_str());
            }
            if (group.lvs.empty()) {
                printf("  %s:%s::\n", pv.c_str(), group.name.c_str());
            }
        }
    }
    for (const std::string &pv : state.orphanPvs) {
        if (lvmsim::PvPresent(pv)) {
            printf("  %s:::\n", pv.c_str());
        }
    }
    return 0;
}

int LvsUuid(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    for (const lvmsim::Group &group : state.groups) {
        for (const lvmsim::LogicalVolume &lv : group.lvs) {
            // The volume is found by its full path, /dev/<group>/<volume>; one in a group that is
            // not listed is reported as not found.
            if ("/dev/" + group.name + "/" + lv.name == args[0] && lvmsim::Listed(group)) {
                printf("  %s\n", lv.uuid.c_str());
                return 0;
            }
        }
    }
    fprintf(stderr, "  Failed to find logical volume \"%s\"\n", args[0].c_str());
    return kNotFound;
}

// Words are compared by position, so the same options in another order are a different form. The
// pattern -E <arg> with the words -E /dev/sda1 leaves "/dev/sda1" in args.
bool Matches(const Words &pattern, const Words &words, Words &args)
{
    if (pattern.size() != words.size()) {
        return false;
    }
    // Run passes the same args for each row, and a row that fails half way may have left words in
    // it.
    args.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "<arg>") {
            args.push_back(words[i]);
        } else if (pattern[i] != words[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The table is built at the first call and then kept. A function that reads args[0] needs a
// pattern with at least one "<arg>", as nothing checks this later. The first matching row wins, so
// a pattern that is wider because of "<arg>" belongs after a narrower one.
const std::vector<Form> &Forms()
{
    static const std::vector<Form> kForms = {
        {"mdadm", {"-E", "<arg>"}, Examine},
        {"vgs",
         {"--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size", "--separator",
          "|", "--unit", "b"},
         VgsGroups},
        {"vgs", {"--noheading", "-o", "pv_name", "<arg>"}, VgsPvs},
        {"vgs",
         {"--noheading", "<arg>", "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
          "--separator", "|"},
         VgsLvs},
        {"pvs", {"--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"},
         PvsList},
        {"pvs", {"-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"},
         PvsSegments},
        {"lvs", {"--noheading", "-o", "lv_uuid", "<arg>"}, LvsUuid},
        {"dmsetup", {"create", "<arg>"}, DmCreate},
        {"dmsetup", {"reload", "<arg>"}, DmReload},
        {"dmsetup", {"suspend", "<arg>"}, DmSuspend},
        {"dmsetup", {"resume", "<arg>"}, DmResume},
        {"dmsetup", {"remove", "<arg>"}, DmRemove},
    };
    return kForms;
}

int Run(const std::string &program, const Words &words)
{
    std::string canned = CannedOutputPath(program);
    // Looked up before the forms, so a canned text also answers words that no form knows. An empty
    // file counts too: nothing is printed and the status is 0.
    if (Exists(canned)) {
        fputs(ReadFile(canned).c_str(), stdout);
        return 0;
    }
    Words args;
    for (const Form &form : Forms()) {
        if (program == form.program && Matches(form.pattern, words, args)) {
            return form.run(args);
        }
    }
    return kUnknownForm;
}

// Writer and reader of canned texts both take the path from here; "pvs" gives
// /dev/.standin/pvs.out.
std::string CannedOutputPath(const std::string &program)
{
    return "/dev/.standin/" + program + ".out";
}

}  // namespace kest::test::standin
