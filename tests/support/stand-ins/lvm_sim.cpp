/*
 * Keeps the simulated volume groups in a text file and makes the device nodes follow it. Save
 * writes the whole state, swaps it in and then renders the nodes, all under one file lock; Load
 * parses the same lines under that lock. Whether a group's nodes show depends on its active flag
 * and on its physical volumes being present, which is worked out when Save runs. Rendering visits
 * just the volumes in the state, so one taken out of it keeps its files until DropVolume removes
 * them.
 */
#include "support/stand-ins/lvm_sim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "plat_md_sim.h"

namespace kest::test::lvmsim {

namespace {

const std::string kStateFile = std::string(kStateDir) + "/state";

// The state's lock for one visit.
class Lock {
public:
    Lock()
    {
        sandbox::MakeDirs(kStateDir);
        fd_ = open((std::string(kStateDir) + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) {
            throw std::runtime_error(std::string("lock the LVM state: ") + strerror(errno));
        }
    }
    // Closing the descriptor gives up the flock.
    ~Lock() { close(fd_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    int fd_ = -1;
};

// Load splits lines at whitespace, so an empty word or one with a blank would shift every field
// after it.
void CheckWord(const std::string &word)
{
    if (word.empty() || word.find_first_of(" \t\n") != std::string::npos) {
        throw std::runtime_error("bad LVM name or uuid '" + word + "'");
    }
}

std::string DataFile(const Group &group, const LogicalVolume &lv)
{
    return std::string(kStateDir) + "/data/" + group.name + "-" + lv.name;
}

void Render(const State &state)
{
    for (const Group &group : state.groups) {
        bool visible = group.active && Listed(group);
        for (const LogicalVolume &lv : group.lvs) {
            std::string data = DataFile(group, lv);
            std::string node = "/dev/mapper/" + group.name + "-" + lv.name;
            std::string named = "/dev/" + group.name + "/" + lv.name;
            // The data file is created once and then only resized, so a volume keeps its contents
            // from one Save to the next, up to its new size.
            if (!Exists(data)) {
                WriteFile(data, "", 0660);
            }
            if (truncate(data.c_str(), static_cast<off_t>(lv.bytes)) != 0) {
                throw std::runtime_error("size " + data + ": " + strerror(errno));
            }
            // Only the names under /dev go; the data file stays, and a later Save with the group
            // visible links it again.
            if (!visible) {
                unlink(node.c_str());
                unlink(named.c_str());
                continue;
            }
            sandbox::MakeDirs("/dev/mapper");
            sandbox::MakeDirs("/dev/" + group.name);
            // A hard link, so node and data are one file: the truncate above also resizes a node
            // that is already there.
            if (!Exists(node) && link(data.c_str(), node.c_str()) != 0) {
                throw std::runtime_error("link " + node + ": " + strerror(errno));
            }
            if (!Exists(named) &&
                symlink(("../mapper/" + group.name + "-" + lv.name).c_str(), named.c_str()) != 0) {
                throw std::runtime_error("link " + named + ": " + strerror(errno));
            }
        }
    }
}

}  // namespace

void DropVolume(const Group &group, const LogicalVolume &lv)
{
    unlink(("/dev/mapper/" + group.name + "-" + lv.name).c_str());
    unlink(("/dev/" + group.name + "/" + lv.name).c_str());
    // rmdir fails on a directory that is not empty, so the group's directory stays until its last
    // volume link is gone.
    rmdir(("/dev/" + group.name).c_str());
    unlink(DataFile(group, lv).c_str());
}

bool PvPresent(const std::string &device)
{
    unsigned number = 0;
    char rest = 0;
    // The trailing %c rejects longer names: "/dev/md2" converts one field and is looked up as
    // array 2, while "/dev/md2p1" converts two and is judged by its path alone, as is an array
    // that fails to load.
    if (sscanf(device.c_str(), "/dev/md%u%c", &number, &rest) == 1) {
        mdsim::Array array;
        if (mdsim::Load(number, array) == 0) {
            return array.running;
        }
    }
    return Exists(device);
}

bool Listed(const Group &group)
{
    for (const std::string &pv : group.pvs) {
        if (!PvPresent(pv)) {
            return false;
        }
    }
    return true;
}

void Save(const State &state)
{
    std::ostringstream out;
    // A group's line comes before its pv and lv lines, because Load attaches those to groups it
    // has already read. A bad word throws here, before the stored state is touched.
    for (const Group &group : state.groups) {
        CheckWord(group.name);
        CheckWord(group.uuid);
        out << "group " << group.name << " " << group.uuid << " " << group.bytes << " "
            << group.freeBytes << " " << group.extentBytes << " " << (group.active ? 1 : 0) << "\n";
        for (const std::string &pv : group.pvs) {
            CheckWord(pv);
            out << "pv " << group.name << " " << pv << "\n";
        }
        for (const LogicalVolume &lv : group.lvs) {
            CheckWord(lv.name);
            CheckWord(lv.uuid);
            out << "lv " << group.name << " " << lv.name << " " << lv.uuid << " " << lv.bytes
                << "\n";
        }
    }
    for (const std::string &pv : state.orphanPvs) {
        CheckWord(pv);
        out << "orphan " << pv << "\n";
    }
    Lock lock;
    WriteFile(kStateFile + ".new", out.str());
    // The rename replaces the old file in one step, so a failed write of the new one leaves the
    // old state whole. It precedes Render: if that throws, the new state is already stored.
    if (rename((kStateFile + ".new").c_str(), kStateFile.c_str()) != 0) {
        throw std::runtime_error("save the LVM state: " + std::string(strerror(errno)));
    }
    Render(state);
}

State Load()
{
    State state;
    Lock lock;
    for (const std::string &line : FileLines(kStateFile)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "group") {
            Group group;
            // Stays 1 when the line ends before this field.
            int active = 1;
            words >> group.name >> group.uuid >> group.bytes >> group.freeBytes >>
                group.extentBytes >> active;
            group.active = active != 0;
            state.groups.push_back(group);
        } else if (kind == "pv" || kind == "lv") {
            std::string name;
            words >> name;
            // A pv or lv line whose group has not been read is dropped.
            for (Group &group : state.groups) {
                if (group.name != name) {
                    continue;
                }
                if (kind == "pv") {
                    std::string pv;
                    words >> pv;
                    group.pvs.push_back(pv);
                } else {
                    LogicalVolume lv;
                    words >> lv.name >> lv.uuid >> lv.bytes;
                    group.lvs.push_back(lv);
                }
            }
        } else if (kind == "orphan") {
            std::string pv;
            words >> pv;
            state.orphanPvs.push_back(pv);
        }
    }
    return state;
}

}  // namespace kest::test::lvmsim
