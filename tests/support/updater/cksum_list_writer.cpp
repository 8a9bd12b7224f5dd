/*
 * Computes checksum list entries from files on disk and formats them as lines with an optional
 * trailer of sums. WriteCksumList drives the rest: CksumListEntryFor builds an entry per name,
 * taking the CRC from a child process and the sample from its own read, and CksumListText joins
 * the lines. The sample place is random unless the caller gives one, so two lists of the same
 * files can differ and still both describe them.
 */
#include "support/updater/cksum_list_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

// The first two words cksum prints for the file: its CRC and byte count.
std::pair<std::string, std::string> Cksum(const std::string &path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        Fail("pipe");
    }
    pid_t pid = fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/usr/bin/cksum", "/usr/bin/cksum", "-o", "3", path.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when execl fails; _exit leaves without running the parent's exit handlers
        // or flushing its copied buffers.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or read would never report the end of the
    // output.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    // Zero bytes mean the child closed its end. An interrupted read is tried again, other errors
    // end the loop.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream words(output);
    std::string crc, size;
    // An exit by signal, a non-zero status and output of fewer than two words all count as
    // failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(words >> crc >> size)) {
        throw std::runtime_error("cksum -o 3 failed on " + path);
    }
    return {crc, size};
}

// The four bytes at `at`, moved back to fit when too close to the end.
std::pair<long long, int> SampleBytes(const std::string &path, long long at, long long size)
{
    // For size 10 and offset 8 the four bytes would end at 12, so the sample moves back to offset
    // 4. For size 5 and offset 3 stepping back four would go below zero, so it becomes size - 4,
    // which is 1. Files of up to three bytes are sampled from 0.
    if (at + 4 > size) {
        at = at > 3 ? at - 4 : (size > 3 ? size - 4 : 0);
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open " + path);
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    // A file shorter than four bytes is read whole; the missing bytes stay zero and add nothing to
    // the sum.
    size_t want = size < 4 ? static_cast<size_t>(size) : 4;
    ssize_t got = pread(fd, bytes, want, static_cast<off_t>(at));
    close(fd);
    if (got != static_cast<ssize_t>(want)) {
        throw std::runtime_error("cannot sample " + path);
    }
    return {at, bytes[0] + bytes[1] + bytes[2] + bytes[3]};
}

}  // namespace

CksumListEntry CksumListEntryFor(const std::string &dir, const std::string &name,
                                 long long sampleOffset)
{
    std::string path = dir + "/" + name;
    struct stat st;
    // lstat describes a link itself, not the file it points to.
    if (lstat(path.c_str(), &st) != 0) {
        Fail("lstat " + path);
    }
    CksumListEntry entry{"0", "0", name, "", ""};
    // Devices and FIFOs have fixed samples and nothing to sum.
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // These return before Cksum and SampleBytes, which would open the node; opening a FIFO for
        // reading can block.
        bool block = S_ISBLK(st.st_mode);
        bool fifo = S_ISFIFO(st.st_mode);
        entry.offset = block ? "117" : fifo ? "51" : "130";
        entry.sample = block ? "2552" : fifo ? "1824" : "1814";
        return entry;
    }
    long long size = st.st_size;
    bool link = S_ISLNK(st.st_mode);
    // A link's size is the length of its target text, and its CRC stays "0".
    if (link) {
        entry.size = std::to_string(size);
    } else {
        std::tie(entry.crc, entry.size) = Cksum(path);
    }
    // Must come before the random choice below, which would otherwise divide by zero. An empty
    // regular file still has the CRC that cksum printed.
    if (size == 0) {
        entry.offset = "0";
        entry.sample = "2767";
        return entry;
    }
    if (sampleOffset < 0) {
        // Seeded once per process; the remainder gives an offset from 0 to size - 1.
        static std::mt19937_64 generator{std::random_device{}()};
        sampleOffset = static_cast<long long>(generator() % static_cast<unsigned long long>(size));
    }
    long long at = sampleOffset;
    // For a link the sample is the offset itself, as no bytes are read.
    int sample = static_cast<int>(at);
    if (!link) {
        std::tie(at, sample) = SampleBytes(path, at, size);
    }
    // The field holds the place plus the size, using the place after SampleBytes moved it: size 10
    // and a requested offset of 8 give 4 + 10, written as "14".
    entry.offset = std::to_string(at + size);
    entry.sample = std::to_string(sample);
    return entry;
}

std::string CksumListLine(const CksumListEntry &entry)
{
    return entry.crc + " " + entry.size + " " + entry.name + " " + entry.offset + " " +
           entry.sample + "\n";
}

std::string CksumListTrailer(const std::vector<CksumListEntry> &entries)
{
    long long size = 0, offset = 0, sample = 0;
    for (const CksumListEntry &entry : entries) {
        // The fields are text, so they are turned back into numbers to be summed. The CRC is left
        // out: sizes 100 and 50 give 150 whatever their CRCs are.
        size += atoll(entry.size.c_str());
        offset += atoll(entry.offset.c_str());
        sample += atoll(entry.sample.c_str());
    }
    return "# Kestcksum " + std::to_string(size) + " " + std::to_string(offset) + " " +
           std::to_string(sample) + "\n";
}

std::string CksumListText(const std::vector<CksumListEntry> &entries, bool trailer)
{
    std::string text;
    for (const CksumListEntry &entry : entries) {
        text += CksumListLine(entry);
    }
    return trailer ? text + CksumListTrailer(entries) : text;
}

void WriteCksumList(const std::string &dir, const std::vector<std::string> &names, bool trailer)
{
    std::vector<CksumListEntry> entries;
    for (const std::string &name : names) {
        entries.push_back(CksumListEntryFor(dir, name));
    }
    // Written only once all entries are worked out, so a file that cannot be read leaves no
    // half-made list.
    WriteFile(dir + "/checksum.kest", CksumListText(entries, trailer));
}

}  // namespace kest::test
