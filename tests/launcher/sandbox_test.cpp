// The sandbox seen from outside: what runs in it never reaches this machine's
// files, host name or mounts, and what a test asks for is there.

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness/scratch_dir.h"
#include "support/harness/target_program.h"

namespace {

// Runs the sandbox program as a child process and checks it by its exit status and its text. Each
// test hands Sandbox() a list of options and a shell script, and the SandboxRun that comes back is
// compared with exact expected values. Tests of isolation also look at the machine itself, through
// Fingerprint(), HostName() or access(), since the script sees the inside alone. The SandboxDir
// tests first lay their inputs in a scratch directory on the machine, pass its paths as options,
// and read the results there after the run.
struct SandboxRun {
    // Starts at a value that no exit status, 0 to 255, can have.
    int status = -1;
    // Standard output and standard error together, in the order they were written, so an
    // unexpected warning also breaks an exact comparison.
    std::string output;
};

using kest::test::ShellQuote;

// Runs the sandbox with these options around `sh -c script`.
SandboxRun Sandbox(const std::vector<std::string> &options, const std::string &script)
{
    // Every part is quoted because the whole line goes through a shell on the machine first.
    // Quoted, `$$` or `$2` in a script reaches the inner shell as written.
    std::string command = ShellQuote(KEST_SANDBOX_PATH);
    for (const std::string &option : options) {
        command += " " + ShellQuote(option);
    }
    // The `--` ends the sandbox's own options. The redirection stands outside the quoted script,
    // so it covers the sandbox program's own messages as well as the script's.
    command += " -- /bin/sh -c " + ShellQuote(script) + " 2>&1";
    SandboxRun run;
    run.output = kest::test::ShellOutput(command, run.status);
    return run;
}

// Inode, size and modification time to the nanosecond, as "inode:size:seconds.nanoseconds". A file
// replaced by another of the same length still differs by its inode or time. lstat looks at a link
// itself, not at its target, and any failure of it counts as "absent".
std::string Fingerprint(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return "absent";
    }
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string HostName()
{
    // gethostname need not end a cut name with a zero, so the last byte is kept out of its reach
    // and stays zero.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

class SandboxDir : public testing::Test {
protected:
    // Must stay declared before dir_, which is initialized from it: members are initialized in the
    // order of their declaration.
    kest::test::ScratchDir scratch_{"kest-launcher-test"};
    const std::string dir_ = scratch_.Path();
};

}  // namespace

TEST(Sandbox, WritesStayInsideAndHostNameIsPrivate)
{
    const std::vector<std::string> paths = {"/etc/kestinfo.conf", "/tmp/lock/x",
                                            "/var/log/kestupdate.log"};
    // Taken before the run because a path may or may not exist on the machine. Either way it must
    // be the same afterwards, and "absent" must stay "absent".
    std::vector<std::string> before;
    for (const std::string &path : paths) {
        before.push_back(Fingerprint(path));
    }
    std::string hostBefore = HostName();
    SandboxRun run = Sandbox({},
                             "echo 'a=\"1\"' > /etc/kestinfo.conf && mkdir -p /tmp/lock && "
                             "echo x > /tmp/lock/x && echo line >> /var/log/kestupdate.log && "
                             "hostname changed-inside && cat /etc/kestinfo.conf /tmp/lock/x "
                             "/var/log/kestupdate.log && hostname");
    ASSERT_EQ(run.status, 0) << run.output;
    // The log holds the one appended line and nothing before it, so the sandbox does not show the
    // machine's own log.
    EXPECT_EQ(run.output, "a=\"1\"\nx\nline\nchanged-inside\n");
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(Fingerprint(paths[i]), before[i]) << paths[i];
    }
    EXPECT_EQ(HostName(), hostBefore);
}

TEST(Sandbox, PassesTheExitStatusThrough)
{
    EXPECT_EQ(Sandbox({}, "exit 7").status, 7);
    // The shell kills itself with signal 9. A death by signal is reported as 128 plus its number,
    // here 137.
    EXPECT_EQ(Sandbox({}, "kill -9 $$").status, 128 + 9);
}

TEST(Sandbox, IsItsOwnMachine)
{
    // PID 1 is the sandbox's init; the network has only a loopback; /usr is
    // readable, and writing it does not touch the machine's.
    SandboxRun run = Sandbox(
        {},
        "echo $$; grep -c : /proc/net/dev; cat /proc/1/comm; "
        "test -x /usr/bin/xz && echo has-xz; echo a b | awk '{print $2}'; echo s > /usr/bin/kest-probe && "
        "cat /usr/bin/kest-probe; test -f /.kestsandbox && echo marked; "
        "echo $TZ");
    ASSERT_EQ(run.status, 0) << run.output;
    // The shell is process 2, after the init. The two heading lines of /proc/net/dev have no
    // colon, so the count of 1 is the loopback. The script's steps are mostly joined by `;`, so
    // its status says little and this text carries the check.
    EXPECT_EQ(run.output, "2\n1\nkest-sandbox\nhas-xz\nb\ns\nmarked\nUTC\n");
    EXPECT_NE(access("/usr/bin/kest-probe", F_OK), 0);
}

TEST(Sandbox, VolumesHaveTheirSizeAndDevice)
{
    SandboxRun run = Sandbox(
        {"--volume", "/volume1=64M", "--volume", "/volumeUSB1/usbshare1-1=8M,dev=/dev/sdq1"},
        "stat -f -c '%b %S' /volume1; grep ' /volume' /proc/mounts | cut -d' ' -f1-3");
    ASSERT_EQ(run.status, 0) << run.output;
    // 64 MiB in blocks of 4096 bytes is 67108864 / 4096 = 16384. A volume without `dev=` shows
    // "tmpfs" as its device, and one with it shows the given name, though its file system is tmpfs
    // too.
    EXPECT_EQ(run.output,
              "16384 4096\n"
              "tmpfs /volume1 tmpfs\n"
              "/dev/sdq1 /volumeUSB1/usbshare1-1 tmpfs\n");
}

TEST(Sandbox, Ext4VolumeIsALoopMountedImage)
{
    SandboxRun run =
        Sandbox({"--volume", "/volume2=32M,fs=ext4,dev=/dev/md2"},
                "grep ' /volume2 ' /proc/mounts | cut -d' ' -f1-3; test -b /dev/md2 && echo block");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "/dev/md2 /volume2 ext4\nblock\n");
}

TEST(Sandbox, KernelSwitchesAreWritable)
{
    SandboxRun run = Sandbox({},
                             "echo 1 > /proc/sys/kernel/kest_dyn_module && "
                             "cat /proc/sys/kernel/kest_dyn_module && cat /proc/sys/kernel/ostype");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "1\nLinux\n");
}

TEST_F(SandboxDir, FixturesGoInAndResultsComeOut)
{
    ASSERT_EQ(std::system(("mkdir -p " + dir_ + "/fixture/etc.defaults " + dir_ +
                           "/fixture/proc/sys/kernel " + dir_ +
                           "/fixture/bin && "
                           "echo 'unique=\"kest_x\"' > " +
                           dir_ +
                           "/fixture/etc.defaults/VERSION && "
                           "echo 0 > " +
                           dir_ +
                           "/fixture/proc/sys/kernel/kest_dyn_module && "
                           "printf '#!/bin/sh\\necho stand-in $*\\n' > " +
                           dir_ +
                           "/fixture/bin/get_key_value && "
                           "chmod 755 " +
                           dir_ + "/fixture/bin/get_key_value")
                              .c_str()),
              0);
    // Each `--out` is a path inside, then `=`, then a path on the machine; one names a file and
    // the other a directory.
    SandboxRun run =
        Sandbox({"--fixture", dir_ + "/fixture", "--out", "/tmp/result=" + dir_ + "/out/result",
                 "--out", "/etc.defaults=" + dir_ + "/out/defaults"},
                "cat /etc.defaults/VERSION /proc/sys/kernel/kest_dyn_module; "
                "/bin/get_key_value a b > /tmp/result");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "unique=\"kest_x\"\n0\n");
    std::ifstream result(dir_ + "/out/result");
    std::string line;
    std::getline(result, line);
    EXPECT_EQ(line, "stand-in a b");
    EXPECT_EQ(access((dir_ + "/out/defaults/VERSION").c_str(), R_OK), 0);
    // The fixture's program was laid over /bin inside only.
    EXPECT_NE(access("/bin/get_key_value", F_OK), 0);
}

TEST_F(SandboxDir, BlockDeviceNodeIsBackedByTheImage)
{
    std::string image = dir_ + "/boot.img";
    // `-F` makes mkfs accept a regular file in place of a block device.
    ASSERT_EQ(std::system(("dd if=/dev/zero of=" + image +
                           " bs=1M count=4 2>/dev/null && "
                           "mkfs.ext2 -q -F " +
                           image)
                              .c_str()),
              0);
    // Unmounting inside the script writes the file system out to the image before it is read
    // below.
    SandboxRun run =
        Sandbox({"--blockdev", "/dev/kestboot2=" + image},
                "mkdir /tmp/bootmnt && mount /dev/kestboot2 /tmp/bootmnt && "
                "echo kernel > /tmp/bootmnt/zImage && umount /tmp/bootmnt && echo done");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "done\n");
    // The image itself was written through the loop device.
    EXPECT_EQ(std::system(
                  ("debugfs -R 'cat /zImage' " + image + " 2>/dev/null | grep -q kernel").c_str()),
              0);
}

TEST(Sandbox, SysShowsOnlyItsOwnNetworkDevicesReadOnly)
{
    // `!` turns a refused touch into success, so "writable" is printed only if both writes fail
    // and the mkdir works. The pair is never brought up, hence "down".
    SandboxRun run = Sandbox({},
                             "/bin/ip link add v0 type veth peer name v1 && ls /sys/class/net && "
                             "cat /sys/class/net/v0/operstate && "
                             "! touch /sys/class/net/x 2>/dev/null && "
                             "! touch /sys/devices/virtual/net/x 2>/dev/null && "
                             "mkdir -p /sys/block/sda /sys/module/8021q && echo writable");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "lo\nv0\nv1\ndown\nwritable\n");
}

TEST(Sandbox, RefusesUnknownOptions)
{
    // The script `true` would give 0, so the 2 comes from the sandbox program itself.
    EXPECT_EQ(Sandbox({"--no-such-option"}, "true").status, 2);
}
