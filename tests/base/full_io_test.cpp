#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "full_io.h"
#include "unique_fd.h"

namespace {

using kest::base::UniqueFd;

std::atomic<int> interruptions{0};

void CountInterruption(int)
{
    ++interruptions;
}

// SIGUSR1 interrupts a blocked call (no SA_RESTART) while a test runs.
class Interrupted : public testing::Test {
protected:
    void SetUp() override
    {
        interruptions = 0;
        struct sigaction action = {};
        action.sa_handler = CountInterruption;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGUSR1, &action, &old_), 0);
        // A write to a reader that gave up fails instead.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe_), 0);
        OpenPipe();
    }
    void OpenPipe()
    {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        read_.Reset(ends[0]);
        write_.Reset(ends[1]);
    }
    void TearDown() override
    {
        sigaction(SIGUSR1, &old_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }

    // Waits until the thread, once it set threadId just before its call on
    // the pipe, sleeps (in that call) and interrupts it there, kTimes times:
    // one of them alone could come just before the call. Stops when the call
    // is over (done).
    static constexpr int kTimes = 3;
    static void InterruptWhenAsleep(const std::atomic<pid_t> &threadId, pthread_t thread,
                                    const std::atomic<bool> &done)
    {
        while (threadId == 0) {
            sched_yield();
        }
        std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
        for (int sent = 0; sent < kTimes; ++sent) {
            while (StateOf(path) != 'S') {
                if (done) {
                    return;
                }
                sched_yield();
            }
            if (done) {
                return;
            }
            pthread_kill(thread, SIGUSR1);
            while (interruptions == sent && !done) {
                sched_yield();
            }
        }
    }

    // "tid (name) state ...": the name may hold spaces.
    static char StateOf(const std::string &path)
    {
        FILE *stat = fopen(path.c_str(), "r");
        if (stat == nullptr) {
            return 0;
        }
        char text[512] = {};
        size_t got = fread(text, 1, sizeof text - 1, stat);
        fclose(stat);
        std::string line(text, got);
        size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
    }

    UniqueFd read_;
    UniqueFd write_;
    struct sigaction old_ = {};
    struct sigaction oldPipe_ = {};
};

std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    return text;
}

pid_t ThisThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

TEST_F(Interrupted, ReadAllGoesOnAfterEintrAndShortReads)
{
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::string text = "kept ";
    bool ok = false;
    int error = 0;
    std::thread reader([&] {
        tid = ThisThread();
        ok = kest::base::ReadAll(read_.Get(), &text);
        error = errno;
        done = true;
        read_.Reset();
    });
    InterruptWhenAsleep(tid, reader.native_handle(), done);
    // Pieces, each a short read of its own.
    std::string data = Pattern(100000);
    for (size_t at = 0; at < data.size(); at += 7000) {
        if (!kest::base::WriteAll(write_.Get(), data.substr(at, 7000))) {
            break;
        }
    }
    write_.Reset();
    reader.join();
    EXPECT_TRUE(ok) << strerror(error);
    EXPECT_EQ(interruptions, kTimes);
    EXPECT_EQ(text, "kept " + data);
}

TEST_F(Interrupted, WriteAllFinishesAfterEintrAndShortWrites)
{
    // Full first, the write is interrupted before it wrote anything (EINTR);
    // empty first, after it filled the pipe (a short write).
    for (bool fullFirst : {true, false}) {
        SCOPED_TRACE(fullFirst ? "full first" : "empty first");
        interruptions = 0;
        OpenPipe();
        std::string before;
        if (fullFirst) {
            int flags = fcntl(write_.Get(), F_GETFL);
            ASSERT_EQ(fcntl(write_.Get(), F_SETFL, flags | O_NONBLOCK), 0);
            std::string block(4096, 'x');
            while (write(write_.Get(), block.data(), block.size()) > 0) {
                before += block;
            }
            ASSERT_EQ(errno, EAGAIN);
            ASSERT_EQ(fcntl(write_.Get(), F_SETFL, flags), 0);
        }
        std::string data = Pattern(300000);
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread writer([&] {
            tid = ThisThread();
            ok = kest::base::WriteAll(write_.Get(), data);
            done = true;
            write_.Reset();
        });
        InterruptWhenAsleep(tid, writer.native_handle(), done);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = read(read_.Get(), buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<size_t>(n));
        }
        writer.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(interruptions, kTimes);
        EXPECT_TRUE(got == before + data);
    }
}

TEST(FullIo, ReadFullGathersShortReadsUpToTheSizeOrTheEnd)
{
    // A packet socket gives one piece a read: every read is a short one.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    for (const char *piece : {"one ", "two ", "three", "four"}) {
        ASSERT_TRUE(kest::base::WriteAll(writeEnd.Get(), piece));
    }
    writeEnd.Reset();
    char buffer[32] = {};
    EXPECT_EQ(kest::base::ReadFull(readEnd.Get(), buffer, 13), 13);
    EXPECT_EQ(std::string(buffer, 13), "one two three");
    EXPECT_EQ(kest::base::ReadFull(readEnd.Get(), buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "four");
    EXPECT_EQ(kest::base::ReadFull(readEnd.Get(), buffer, sizeof buffer), 0);

    errno = 0;
    EXPECT_EQ(kest::base::ReadFull(-1, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FullIo, FailuresGiveErrno)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    std::string text;
    errno = 0;
    EXPECT_FALSE(kest::base::ReadAll(writeEnd.Get(), &text));
    EXPECT_EQ(errno, EBADF);

    // A write to a pipe no one reads; SIGPIPE ignored for the call.
    readEnd.Reset();
    struct sigaction ignore = {};
    struct sigaction old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    errno = 0;
    EXPECT_FALSE(kest::base::WriteAll(writeEnd.Get(), "lost"));
    EXPECT_EQ(errno, EPIPE);
    sigaction(SIGPIPE, &old, nullptr);

    // Nothing to write is no call at all.
    EXPECT_TRUE(kest::base::WriteAll(-1, ""));
}

TEST(FullIo, FullDeviceGivesItsErrno)
{
    UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.Valid());
    errno = 0;
    EXPECT_FALSE(kest::base::WriteAll(full.Get(), "x"));
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
