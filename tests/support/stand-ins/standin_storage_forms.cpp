// The table of the storage stand-ins' command forms (standin_storage_forms.h).

#include "support/stand-ins/standin_storage_forms.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/stand-ins/lvm_sim.h"
#include "support/stand-ins/standin_dmsetup.h"
#include "support/stand-ins/standin_storage_handlers.h"

namespace kest::test::standin {

namespace {

// Run returns this when no row of the table matches, so a command line the table lacks shows up as
// a failure.
constexpr int kUnknownForm = 3;
constexpr int kNotFound = 5;  // the LVM tools' status for a group or volume they do not know

// mdadm -E <device>: the real tool.
int Examine(const Words &args)
{
    // execl drops whatever stdio still holds, so it is flushed first. The lines after the call are
    // reached only if the program could not be started.
    fflush(stdout);
    const char *mdadm = KEST_MDADM_PROGRAM;
    execl(mdadm, "mdadm", "-E", args[0].c_str(), static_cast<char *>(nullptr));
    perror(mdadm);
    return 127;
}

// The line follows the options of its form: fields in the order asked for, "|" between them and a
// B after each size because of "--unit b". Groups that are not Listed are left out.
int VgsGroups(const Words &)
{
    for (const lvmsim::Group &group : lvmsim::Load().groups) {
        if (lvmsim::Listed(group)) {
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
    lvmsim::State state = lvmsim::Load();
    const lvmsim::Group *group = FindGroup(state, args[0]);
    if (group == nullptr) {
        return kNotFound;
    }
    // A group without physical volumes prints nothing and still succeeds, unlike an unknown group.
    for (const std::string &pv : group->pvs) {
        printf("  %s\n", pv.c_str());
    }
    return 0;
}

// Sizes have no B here, as the form asks for --nosuffix.
int VgsLvs(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    const lvmsim::Group *group = FindGroup(state, args[0]);
    if (group == nullptr) {
        return kNotFound;
    }
    for (const lvmsim::LogicalVolume &lv : group->lvs) {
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
            // The last field is the size of the whole group: with two physical volumes, both lines
            // end in 2.
            printf("  %s|%s|%s|%zu\n", pv.c_str(), group.name.c_str(), group.uuid.c_str(),
                   group.pvs.size());
        }
    }
    for (const std::string &pv : state.orphanPvs) {
        if (lvmsim::PvPresent(pv)) {
            // The three bars keep the four fields in place, with the group's name, uuid and count
            // empty.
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
                // The closing colon stands for the origin field, which stays empty. Two physical
                // volumes and three logical ones give six lines.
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
            // The argument must be the full path, /dev/<group>/<volume>. A volume in a group that
            // is not Listed is reported as not found.
            if ("/dev/" + group.name + "/" + lv.name == args[0] && lvmsim::Listed(group)) {
                printf("  %s\n", lv.uuid.c_str());
                return 0;
            }
        }
    }
    fprintf(stderr, "  Failed to find logical volume \"%s\"\n", args[0].c_str());
    return kNotFound;
}

// "<arg>" stands for one word, a last "<rest>" for all the words left.
bool Matches(const Words &pattern, const Words &words, Words &args)
{
    // With the pattern "-C <arg> <rest>" and the words "-C /dev/md0 -l 1", fixed is 2 and args
    // becomes /dev/md0, -l, 1. "<rest>" may also stand for no words at all.
    bool rest = !pattern.empty() && pattern.back() == "<rest>";
    size_t fixed = pattern.size() - (rest ? 1 : 0);
    if (rest ? words.size() < fixed : words.size() != fixed) {
        return false;
    }
    // Run passes the same vector for each form it tries, and a match that failed halfway may have
    // left words in it.
    args.clear();
    for (size_t i = 0; i < fixed; ++i) {
        if (pattern[i] == "<arg>") {
            args.push_back(words[i]);
        } else if (pattern[i] != words[i]) {
            return false;
        }
    }
    args.insert(args.end(), words.begin() + static_cast<long>(fixed), words.end());
    return true;
}

// Exits as told (a signal kills the process here).
int Meet(int exitStatus, int signal)
{
    if (signal != 0) {
        // A process killed by a signal does not flush stdio. The default action is restored next,
        // in case the signal was inherited as ignored.
        fflush(stdout);
        ::signal(signal, SIG_DFL);
        kill(getpid(), signal);
    }
    return exitStatus;
}

// The fate a rule of the fate file gives this call: true, and the status to
// exit with (a signal rule kills the process here).
bool Fated(const std::string &program, const Words &words, int &status)
{
    for (const std::string &line : FileLines(FatesPath())) {
        std::istringstream fields(line);
        std::string ruled;
        int exitStatus = 0;
        int signal = 0;
        // Skips lines that do not parse and rules for other programs.
        if (!(fields >> ruled >> exitStatus >> signal) || ruled != program) {
            continue;
        }
        Words wanted;
        for (std::string word; fields >> word;) {
            wanted.push_back(word);
        }
        // The words must appear whole and in a row: "-f /dev/sdb" matches "/dev/md0 -f /dev/sdb".
        // The test for an empty rule is needed, as for a call without arguments the search returns
        // end() even when there is nothing to find.
        if (!wanted.empty() &&
            std::search(words.begin(), words.end(), wanted.begin(), wanted.end()) == words.end()) {
            continue;
        }
        status = Meet(exitStatus, signal);
        return true;
    }
    return false;
}

// Tells the calls that only read, which FatedByCount leaves out of its count.
bool Query(const std::string &program, const Words &words)
{
    return program == "vgs" || program == "pvs" || program == "lvs" ||
           (program == "mdadm" && !words.empty() && words[0] == "-E");
}

// Counts a call that changes something; true and the status when it is the
// one SetStorageFateAtCall names.
bool FatedByCount(const std::string &program, const Words &words, int &status)
{
    if (Query(program, words) || !Exists(FateAtCallPath())) {
        return false;
    }
    std::istringstream rule(ReadFile(FateAtCallPath()));
    unsigned nth = 0;
    int exitStatus = 0;
    int signal = 0;
    // An empty file, which is how SetStorageFateAtCall clears the rule, ends here without
    // counting.
    if (!(rule >> nth >> exitStatus >> signal)) {
        return false;
    }
    // The "0" in front lets an empty count file read as 0 where stoul would throw; "3" becomes
    // "03", still 3.
    unsigned count = Exists(CallCountPath())
                         ? static_cast<unsigned>(std::stoul("0" + ReadFile(CallCountPath())))
                         : 0;
    // Stored before the fate is met, since Meet may kill the process. With nth 2, the first call
    // stores 1 and goes on, the second stores 2 and meets the fate, and the third goes on again.
    WriteFile(CallCountPath(), std::to_string(++count) + "\n");
    if (count != nth) {
        return false;
    }
    status = Meet(exitStatus, signal);
    return true;
}

}  // namespace

// Run takes the first row that fits, so order matters where two patterns could match the same
// words. A pattern also fixes how many arguments its handler can count on: the one for "--size"
// gets the volume and the size. An optional word takes two rows, as with vgchange.
const std::vector<Form> &Forms()
{
    static const std::vector<Form> kForms = {
        {"mdadm", {"-E", "<arg>"}, Examine},
        {"vgs",
         {"--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size", "--separator", "|",
          "--unit", "b"},
         VgsGroups},
        {"vgs", {"--noheading", "-o", "pv_name", "<arg>"}, VgsPvs},
        {"vgs",
         {"--noheading", "<arg>", "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
          "--separator", "|"},
         VgsLvs},
        {"pvs",
         {"--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"},
         PvsList},
        {"pvs",
         {"-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"},
         PvsSegments},
        {"lvs", {"--noheading", "-o", "lv_uuid", "<arg>"}, LvsUuid},
        {"mdadm", {"-C", "<arg>", "<rest>"}, MdCreate},
        {"mdadm", {"<arg>", "-A", "<rest>"}, MdAssemble},
        {"mdadm", {"<arg>", "-a", "<arg>"}, MdHotAdd},
        {"mdadm", {"--grow", "<arg>", "-a", "<arg>"}, MdGrowAdd},
        {"mdadm", {"--grow", "<arg>", "-n", "<arg>", "<rest>"}, MdGrowDevices},
        {"mdadm", {"<arg>", "-f", "<arg>"}, MdFail},
        {"mdadm", {"<arg>", "-r", "<arg>"}, MdHotRemove},
        {"mdadm", {"-S", "<arg>"}, MdStop},
        {"mdadm", {"--zero-superblock", "<arg>"}, MdZeroSuperblock},
        {"vgchange", {"-ay"}, VgActivate},
        {"vgchange", {"-ay", "<arg>"}, VgActivate},
        {"vgchange", {"-an"}, VgDeactivate},
        {"vgchange", {"-an", "<arg>"}, VgDeactivate},
        {"pvcreate", {"-ff", "-y", "--metadatasize", "512K", "<arg>"}, PvCreate},
        {"pvremove", {"-ff", "-y", "<arg>"}, PvRemoveForced},
        {"pvremove", {"-f", "<arg>"}, PvRemove},
        {"vgextend", {"<arg>", "<arg>"}, VgExtend},
        {"vgremove", {"-f", "<arg>"}, VgRemove},
        {"lvextend", {"--alloc", "inherit", "<arg>", "-l100%VG"}, LvExtendAll},
        {"lvextend", {"--alloc", "inherit", "<arg>", "--size", "<arg>"}, LvExtendTo},
        {"lvremove", {"-f", "<arg>"}, LvRemove},
        {"lvm", {"pvscan"}, LvmPvscan},
        {"umount", {"-f", "-k", "<arg>"}, UmountForced},
        {"dmsetup", {"create", "<arg>"}, DmCreate},
        {"dmsetup", {"reload", "<arg>"}, DmReload},
        {"dmsetup", {"suspend", "<arg>"}, DmSuspend},
        {"dmsetup", {"resume", "<arg>"}, DmResume},
        {"dmsetup", {"remove", "<arg>"}, DmRemove},
    };
    return kForms;
}

// Decides what a call does: a fate first, then a canned text, then the table. A fated or canned
// call never reaches a handler, so it changes no simulated state.
int Run(const std::string &program, const Words &words)
{
    int fated = 0;
    // FatedByCount comes first so that a call is counted even when a rule in the fates file ends
    // it.
    if (FatedByCount(program, words, fated) || Fated(program, words, fated)) {
        return fated;
    }
    std::string canned = CannedOutputPath(program);
    // The file's presence decides, not its content: an empty one makes the call print nothing and
    // succeed.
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

// One file per program, such as /dev/.standin/mdadm.out. The setters in the test and the tool
// processes both get their paths from these functions, so the two sides agree.
std::string CannedOutputPath(const std::string &program)
{
    return "/dev/.standin/" + program + ".out";
}

std::string FatesPath()
{
    return "/dev/.standin/fates";
}

// Holds the number of changing calls so far. It has to be a file, as each call is a new process.
std::string CallCountPath()
{
    return "/dev/.standin/calls.count";
}

// Holds one line, the call's number, exit status and signal: "2 1 0" makes the second call exit 1.
std::string FateAtCallPath()
{
    return "/dev/.standin/fate_at_call";
}

std::string CreatedArrayStatePath()
{
    return "/dev/.standin/created_array_state";
}

}  // namespace kest::test::standin
