/*
 * Puts things of root's or of another user's at a file name, judges what stands there after the
 * code under test has run, and clears it away. It needs root, since it gives files to
 * kPlantingUser. The canaries must be laid before the plants are used, because one plant is a hard
 * link to a canary. Laying throws with the errno text on failure, while clearing carries on past
 * errors. NameSpinner does its planting from a forked process, and HangGuard ends the program
 * through SIGALRM.
 */
#include "support/appliance/planted_names.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "path_parts.h"
#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kCanaryText = "root's secret, never to change\n";

void Check(bool ok, const std::string &what)
{
    if (!ok) {
        throw std::runtime_error(what + ": " + strerror(errno));
    }
}

void LayUsersFile(const std::string &path, mode_t mode)
{
    WriteFile(path, kPlantedText, mode);
    // The umask can cut the mode a file is created with, 0666 becoming 0644 under 022; chmod sets
    // the exact bits whatever the umask.
    Check(chmod(path.c_str(), mode) == 0 && chown(path.c_str(), kPlantingUser, kPlantingUser) == 0,
          "planting " + path);
}

// The three flags of each row are rootsOwn, readable and marker. Root's file with mode 0666 is
// only a marker, because others may write it. The second name of the canary is readable and a
// marker, but its link count of 2 keeps it from being rootsOwn.
const std::vector<Plant> kPlants = {
    {"nothing", [](const std::string &) {}, false, false, false},
    {"root's own file", [](const std::string &p) { WriteFile(p, "root's own\n", 0644); }, true,
     true, true},
    {"another user's file", [](const std::string &p) { LayUsersFile(p, 0644); }, false, false,
     false},
    {"another user's file anyone may write", [](const std::string &p) { LayUsersFile(p, 0666); },
     false, false, false},
    {"root's file others may write",
     [](const std::string &p) {
         WriteFile(p, kPlantedText, 0666);
         Check(chmod(p.c_str(), 0666) == 0, "planting " + p);
     },
     false, false, true},
    {"a second name of root's file",
     [](const std::string &p) { Check(link(kRootCanaryInTmp, p.c_str()) == 0, "linking " + p); },
     false, true, true},
    {"a link to root's file",
     [](const std::string &p) { Check(symlink(kRootCanary, p.c_str()) == 0, "linking " + p); },
     false, false, false},
    {"a FIFO",
     [](const std::string &p) {
         Check(mkfifo(p.c_str(), 0666) == 0 && chmod(p.c_str(), 0666) == 0 &&
                   chown(p.c_str(), kPlantingUser, kPlantingUser) == 0,
               "planting " + p);
     },
     false, false, false},
    {"another user's folder",
     [](const std::string &p) {
         Check(mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0, "planting " + p);
         LayUsersFile(p + "/inside", 0666);
         Check(chown(p.c_str(), kPlantingUser, kPlantingUser) == 0, "planting " + p);
     },
     false, false, false},
    {"root's folder others may write",
     [](const std::string &p) {
         Check(mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0, "planting " + p);
         LayUsersFile(p + "/inside", 0666);
     },
     false, false, false},
};

// Uses lstat so that a symbolic link is removed itself; following it would carry the removal over
// to what it points at, such as the canary.
void RemoveTree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // Detaches a mount on the folder first, or the recursion would delete the mounted content
        // and rmdir would fail as busy. On a plain folder the call just fails and is ignored.
        umount2(path.c_str(), MNT_DETACH);
        if (DIR *dir = opendir(path.c_str())) {
            while (struct dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    RemoveTree(path + "/" + name);
                }
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

std::vector<std::string> EntriesBeside(const std::string &path)
{
    const std::string folder = base::PathFolder(path);
    // The dot is part of the prefix: "a." matches "a.tmp" but neither "a" itself nor "ab".
    const std::string prefix = base::PathName(path) + ".";
    std::vector<std::string> found;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
                found.push_back(base::PathJoin(folder, entry->d_name));
            }
        }
        closedir(dir);
    }
    return found;
}

namespace {

// Shared by the whole process, like the alarm itself, so only one HangGuard can be in force at a
// time. Just the pointer is kept: the text must outlive the guard.
const char *hangWhat = nullptr;

// A signal handler may call only async-signal-safe functions, hence write and _exit instead of
// stdio and exit.
void OnHang(int)
{
    static const char text[] = "\nAN OPERATION HUNG: ";
    ssize_t ignored = write(2, text, sizeof text - 1);
    ignored = write(2, hangWhat, strlen(hangWhat));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(1);
}

}  // namespace

const std::vector<Plant> &Plants()
{
    return kPlants;
}

void LayRootCanary()
{
    for (const char *canary : {kRootCanary, kRootCanaryInTmp}) {
        WriteFile(canary, kCanaryText, 0600);
        Check(chmod(canary, 0600) == 0, "laying the canary");
    }
}

bool RootCanaryIntact()
{
    for (const char *canary : {kRootCanary, kRootCanaryInTmp}) {
        struct stat st;
        // The type is checked before the content is read, so a link is not followed and a FIFO is
        // not opened. The link count is left out, because the hard link plant raises it to 2.
        if (lstat(canary, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
            (st.st_mode & 07777) != 0600 || ReadFile(canary) != kCanaryText) {
            return false;
        }
    }
    return true;
}

void ClearName(const std::string &path)
{
    RemoveTree(path);
    for (const std::string &entry : EntriesBeside(path)) {
        RemoveTree(entry);
    }
}

std::vector<std::string> RootLeftovers(const std::string &path)
{
    std::vector<std::string> left;
    for (const std::string &entry : EntriesBeside(path)) {
        struct stat st;
        // The owner alone does not tell: a plant that root owns, such as its file others may
        // write, can have been put aside under such a name. The planted text in it gives it away.
        if (lstat(entry.c_str(), &st) == 0 && st.st_uid == 0 && S_ISREG(st.st_mode) &&
            ReadFile(entry).find(kPlantedText) == std::string::npos) {
            left.push_back(entry);
        }
    }
    return left;
}

bool RootsOwnFileAt(const std::string &path)
{
    struct stat st;
    // The order matters: ReadFile comes last, so that it only opens a regular file and cannot
    // block on a FIFO.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           ReadFile(path).find(kPlantedText) == std::string::npos;
}

// st_ is declared before laid_, so its default initializer runs before lstat fills it. With the
// members swapped, the result would be wiped again.
NameState::NameState(const std::string &path) : laid_(lstat(path.c_str(), &st_) == 0) {}

bool NameState::SameAt(const std::string &path) const
{
    struct stat now = {};
    bool there = lstat(path.c_str(), &now) == 0;
    // Two absent names count as the same. Content is not compared, so a rewrite in place that
    // keeps inode, mode and owner goes unnoticed.
    return there == laid_ && (!laid_ || (now.st_ino == st_.st_ino && now.st_mode == st_.st_mode &&
                                         now.st_uid == st_.st_uid));
}

NameSpinner::NameSpinner(const std::string &path)
{
    // The mapping is shared so that the parent sees the child's count; an ordinary member would be
    // copied at the fork and stay 0 here.
    void *shared =
        mmap(nullptr, sizeof *laid_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Check(shared != MAP_FAILED, "mapping the spinner's counter");
    laid_ = static_cast<volatile unsigned long *>(shared);
    *laid_ = 0;
    const pid_t parent = getpid();
    pid_ = fork();
    Check(pid_ >= 0, "forking the spinner");
    if (pid_ != 0) {
        return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The groups go before the user id, because setuid gives up the privilege that setgroups and
    // setgid need.
    if (getppid() != parent || setgroups(0, nullptr) != 0 || setgid(kPlantingUser) != 0 ||
        setuid(kPlantingUser) != 0) {
        _exit(1);
    }
    const char *name = path.c_str();
    // The child never leaves this loop, and so never returns into the test's code; the
    // destructor's SIGKILL ends it. Rounds 0 to 3 lay a file, a link, a FIFO and a folder, and
    // round 4 starts over.
    for (unsigned long round = 0;; ++round) {
        bool laid = false;
        switch (round % 4) {
        case 0: {
            int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                laid = write(fd, kPlantedText, strlen(kPlantedText)) >= 0;
                fchmod(fd, 0666);
                close(fd);
            }
            break;
        }
        case 1:
            laid = symlink(kRootCanary, name) == 0;
            break;
        case 2:
            laid = mkfifo(name, 0666) == 0;
            break;
        default:
            laid = mkdir(name, 0777) == 0;
            break;
        }
        // Only successful attempts count, so a name that was taken throughout leaves the counter
        // at 0. The child is the sole writer once forked.
        if (laid) {
            *laid_ = *laid_ + 1;
        }
        // Its own things only: root's entry in the sticky folder stays.
        if (unlink(name) != 0) {
            rmdir(name);
        }
    }
}

NameSpinner::~NameSpinner()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (laid_ != nullptr) {
        munmap(const_cast<unsigned long *>(laid_), sizeof *laid_);
    }
}

bool NameSpinner::Started() const
{
    // Waits at most 500 times 10 ms, about five seconds. A child that could not change its user
    // has exited, and the answer is then false.
    for (int wait = 0; wait < 500 && *laid_ == 0; ++wait) {
        usleep(10000);
    }
    return *laid_ != 0;
}

HangGuard::HangGuard(const char *what, unsigned seconds)
{
    hangWhat = what;
    // The text and the handler must be in place before the alarm is set, since the default action
    // of SIGALRM ends the program without naming the operation.
    signal(SIGALRM, OnHang);
    alarm(seconds);
}

HangGuard::~HangGuard()
{
    alarm(0);
}

}  // namespace kest::test
