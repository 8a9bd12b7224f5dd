/*
 * Takes a flock in a forked child, so that another process owns it, and probes locks without
 * waiting. One pipe carries a byte that tells the constructor the lock is held; closing the write
 * end of the other tells the child to exit. That exit closes the child's descriptor and so drops
 * the lock.
 */
#include "support/appliance/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::test {

namespace {

std::string LockPath(const std::string &name)
{
    return name.rfind('/', 0) == 0 ? name : "/tmp/lock/" + name;
}

}  // namespace

LockHolder::LockHolder(const std::string &name, int op, int holdMs)
{
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // The child's own copy of the write end would keep its read below from ever seeing the
        // parent close the pipe.
        close(release_[1]);
        int fd = open(LockPath(name).c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, op) != 0) {
            _exit(1);
        }
        (void)!write(ready[1], "x", 1);
        if (holdMs >= 0) {
            usleep(static_cast<useconds_t>(holdMs) * 1000);
        } else {
            char c;
            (void)!read(release_[0], &c, 1);
        }
        _exit(0);
    }
    // With this copy closed, a child that fails to lock ends the pipe by exiting, and the read
    // returns 0 instead of hanging.
    close(ready[1]);
    close(release_[0]);
    char c;
    bool locked = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!locked) {
        throw std::runtime_error("holder could not lock " + name);
    }
}

LockHolder::~LockHolder()
{
    Release();
}

void LockHolder::Release()
{
    // Makes a second call harmless, as when the destructor follows an explicit Release().
    if (pid_ < 0) {
        return;
    }
    close(release_[1]);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool LockFree(const std::string &name, int op)
{
    int fd = open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << LockPath(name);
        return false;
    }
    bool free = flock(fd, op | LOCK_NB) == 0;
    // Closing also gives up the lock the probe may just have taken.
    close(fd);
    return free;
}

}  // namespace kest::test
