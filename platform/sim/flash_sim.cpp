// The simulated NOR flash. Its state is a few files in StateDir(): the flash
// image, a text file with the geometry and the lock flags, the operation
// counters, the fault knobs, the journal and the violations. Every call takes
// an exclusive flock on the folder's lock file, so a test and the processes it
// starts see one flash.

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "flash_sim_device.h"
#include "full_io.h"
#include "path_parts.h"
#include "plat_flash_sim.h"
#include "plat_mtd.h"
#include "unique_fd.h"

namespace kest::flashsim {

namespace {

constexpr uint32_t kEntrySize = 256;      // one flash-image directory entry
constexpr uint32_t kEntryName = 16;       // its NUL-padded name comes first
constexpr uint32_t kEntryBase = 16;       // then flash_base,
constexpr uint32_t kEntrySizeField = 24;  // size
constexpr uint32_t kEntryLength = 32;     // and data_length

// The file helpers keep errno from the failing call.
bool ReadFileText(const std::string &path, std::string &content)
{
    content.clear();
    base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return false;
    }
    bool ok = base::ReadAll(fd.Get(), &content);
    base::ErrnoKeeper keep;
    fd.Reset();
    return ok;
}

// Reads and writes whole ranges of a file, whatever the calls return in
// pieces. False with errno.
bool ReadRange(int fd, void *data, size_t size, uint64_t at)
{
    for (size_t done = 0; done < size;) {
        ssize_t got =
            pread(fd, static_cast<char *>(data) + done, size - done, static_cast<off_t>(at + done));
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteRange(int fd, const void *data, size_t size, uint64_t at)
{
    for (size_t done = 0; done < size;) {
        ssize_t put = pwrite(fd, static_cast<const char *>(data) + done, size - done,
                             static_cast<off_t>(at + done));
        if (put < 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Rewrites a file in place (the inode stays, so open descriptors see it).
bool RewriteFile(const std::string &path, const void *data, size_t size)
{
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return false;
    }
    bool ok =
        WriteRange(fd.Get(), data, size, 0) && ftruncate(fd.Get(), static_cast<off_t>(size)) == 0;
    base::ErrnoKeeper keep;
    fd.Reset();
    return ok;
}

bool RewriteFile(const std::string &path, const std::string &content)
{
    return RewriteFile(path, content.data(), content.size());
}

bool AppendLines(const std::string &path, const std::vector<std::string> &lines)
{
    if (lines.empty()) {
        return true;
    }
    std::string text;
    for (const auto &line : lines) {
        text += line + "\n";
    }
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return false;
    }
    bool ok = base::WriteAll(fd.Get(), text);
    base::ErrnoKeeper keep;
    fd.Reset();
    return ok;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

bool ParseNumber(const std::string &text, uint32_t &value)
{
    char *end = nullptr;
    errno = 0;
    unsigned long parsed = strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > UINT32_MAX) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool HasSpace(const std::string &text)
{
    return text.find_first_of(" \t\n") != std::string::npos;
}

// Geometry and lock flags as text; the image is a file of its own.
std::string FormatState(const Flash &flash)
{
    std::string text =
        "base " + Hex(flash.base) + "\nerasesize " + Hex(flash.eraseSize) + "\nlocked ";
    for (bool locked : flash.locked) {
        text += locked ? '1' : '0';
    }
    text += "\n";
    for (const auto &part : flash.partitions) {
        text += "partition " + part.device + " " + Hex(part.offset) + " " + Hex(part.size) + "\n";
    }
    return text;
}

// Fills the geometry of flash; the image is left alone.
bool ParseState(const std::string &text, Flash &flash)
{
    flash.base = 0;
    flash.eraseSize = 0;
    flash.locked.clear();
    flash.partitions.clear();
    for (const auto &line : Lines(text)) {
        std::istringstream in(line);
        std::string key, a, b, c;
        in >> key >> a >> b >> c;
        if (key == "base" && ParseNumber(a, flash.base)) {
            continue;
        }
        if (key == "erasesize" && ParseNumber(a, flash.eraseSize)) {
            continue;
        }
        if (key == "locked") {
            for (char flag : a) {
                flash.locked.push_back(flag == '1');
            }
            continue;
        }
        Partition part;
        part.device = a;
        if (key == "partition" && ParseNumber(b, part.offset) && ParseNumber(c, part.size)) {
            flash.partitions.push_back(part);
            continue;
        }
        return false;
    }
    return true;
}

std::string FormatFaults(const std::vector<Fault> &faults)
{
    std::string text;
    for (const auto &fault : faults) {
        text += fault.op + " " + fault.device + " " + std::to_string(fault.nth) + " " +
                std::to_string(fault.error) + "\n";
    }
    return text;
}

std::vector<Fault> ParseFaults(const std::string &text)
{
    std::vector<Fault> faults;
    for (const auto &line : Lines(text)) {
        std::istringstream in(line);
        Fault fault;
        if (in >> fault.op >> fault.device >> fault.nth) {
            if (!(in >> fault.error)) {
                fault.error = EIO;
            }
            faults.push_back(fault);
        }
    }
    return faults;
}

// Checks a flash description before it is stored.
bool Valid(const Flash &flash, uint64_t imageSize)
{
    if (flash.eraseSize == 0 || imageSize == 0 || imageSize % flash.eraseSize != 0 ||
        imageSize > UINT32_MAX || flash.locked.size() != imageSize / flash.eraseSize) {
        return false;
    }
    for (const auto &part : flash.partitions) {
        if (part.device.empty() || HasSpace(part.device) ||
            base::PathFolder(part.device) != base::PathFolder(flash.partitions.front().device) ||
            part.offset % flash.eraseSize != 0 || part.size % flash.eraseSize != 0 ||
            uint64_t{part.offset} + part.size > imageSize) {
            return false;
        }
    }
    return true;
}

// What a device file looked like when this process last knew it to show its
// window. Any write to a file sets its modification time to the current
// time, and the simulation sets it a second back after its own writes, so no
// later write can leave a file looking as it was marked.
struct DeviceMark {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};

    bool Same(const struct stat &st) const
    {
        return st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec;
    }
};

// Marks a file that shows its window. 0, or -1 with errno.
int Mark(const std::string &path, DeviceMark &mark)
{
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 1;
    struct stat st;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || stat(path.c_str(), &st) != 0) {
        return -1;
    }
    mark = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return 0;
}

// The flash is worked on in its file, a piece at a time: the memory of the
// program that calls the simulation stays that of the program.
constexpr size_t kChunk = 64 << 10;

// What this process keeps between its visits: the device files it knows to
// show their windows, so that they need not be read again at every call.
std::map<std::string, DeviceMark> &Marks()
{
    static std::map<std::string, DeviceMark> marks;
    return marks;
}

// One locked visit to the flash. flash holds the geometry and the lock flags;
// the image stays in its file.
class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session()
    {
        if (imageFd_ >= 0) {
            close(imageFd_);
        }
        if (lockFd_ >= 0) {
            close(lockFd_);
        }
    }

    // Locks the flash of deviceDir's devices and loads it; outside writes are
    // taken in unless this is a fresh start. 0, or -1 with errno.
    int Begin(const std::string &deviceDir, bool create = false)
    {
        dir_ = StateDir(deviceDir);
        if (create && mkdir(dir_.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
        lockFd_ = open((dir_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) {
            return -1;
        }
        if (create) {
            return 0;
        }
        std::string text;
        if (ReadFileText(Path("state"), text)) {
            struct stat st;
            imageFd_ = open(Path("flash").c_str(), O_RDWR | O_CLOEXEC);
            if (!ParseState(text, flash) || imageFd_ < 0 || fstat(imageFd_, &st) != 0) {
                errno = EINVAL;
                return -1;
            }
            imageSize_ = static_cast<uint64_t>(st.st_size);
            if (!flash.partitions.empty() && !Valid(flash, imageSize_)) {
                errno = EINVAL;
                return -1;
            }
        } else if (errno == ENOENT) {
            ParseState("", flash);
        } else {
            return -1;
        }
        loadedState_ = FormatState(flash);
        loadedParts_ = flash.partitions;
        if (ReadFileText(Path("counts"), text)) {
            for (const auto &line : Lines(text)) {
                size_t space = line.rfind(' ');
                counts_[line.substr(0, space)] =
                    static_cast<unsigned>(strtoul(line.c_str() + space + 1, nullptr, 10));
            }
        }
        if (ReadFileText(Path("faults"), text)) {
            faults_ = ParseFaults(text);
        }
        return TakeInOutsideWrites() ? 0 : -1;
    }

    // A fresh flash: every record of the old one goes.
    int Reset(const Flash &fresh)
    {
        flash = fresh;
        flash.image.clear();
        Marks().clear();
        rewriteAll_ = true;
        if (!RewriteFile(Path("flash"), fresh.image.data(), fresh.image.size())) {
            return -1;
        }
        imageSize_ = fresh.image.size();
        imageFd_ = open(Path("flash").c_str(), O_RDWR | O_CLOEXEC);
        if (imageFd_ < 0) {
            return -1;
        }
        for (const char *name : {"counts", "faults", "journal", "violations"}) {
            if (!RewriteFile(Path(name), "")) {
                return -1;
            }
        }
        return 0;
    }

    // Stores what changed and brings every device file up to date.
    int Commit()
    {
        std::string state = FormatState(flash);
        if (state != loadedState_ && !RewriteFile(Path("state"), state)) {
            return -1;
        }
        if (countsChanged_) {
            std::string text;
            for (const auto &[key, count] : counts_) {
                text += key + " " + std::to_string(count) + "\n";
            }
            if (!RewriteFile(Path("counts"), text)) {
                return -1;
            }
        }
        if (!AppendLines(Path("journal"), journal_) ||
            !AppendLines(Path("violations"), violations_)) {
            return -1;
        }
        return Publish();
    }

    // Commits and fails with `error`.
    int Fail(int error)
    {
        if (Commit() != 0) {
            return -1;
        }
        errno = error;
        return -1;
    }

    // Begins on the flash of the device's folder and finds the device: its
    // partition, or null with errno (ENODEV, the session ended, for a device
    // the flash does not hold).
    Partition *BeginOn(const std::string &device)
    {
        if (Begin(base::PathFolder(device)) != 0) {
            return nullptr;
        }
        Partition *part = Find(device);
        if (part == nullptr) {
            Fail(ENODEV);
        }
        return part;
    }

    Partition *Find(const std::string &device)
    {
        for (auto &part : flash.partitions) {
            if (part.device == device) {
                return &part;
            }
        }
        return nullptr;
    }

    // Counts an operation; the knob that makes it fail, if any.
    const Fault *Count(const std::string &op, const std::string &device)
    {
        std::string key = op + " " + device;
        unsigned nth = ++counts_[key];
        countsChanged_ = true;
        journal_.push_back(key + " " + std::to_string(nth));
        for (const auto &fault : faults_) {
            bool sameOp =
                fault.op == op ||
                (op == "write" && (fault.op == "short-write" || fault.op == "flip-write"));
            if (sameOp && fault.device == device && fault.nth == nth) {
                return &fault;
            }
        }
        return nullptr;
    }

    bool AnyLocked(uint64_t offset, uint64_t length) const
    {
        for (uint64_t block = offset / flash.eraseSize;
             length > 0 && block * flash.eraseSize < offset + length; ++block) {
            if (flash.locked[block]) {
                return true;
            }
        }
        return false;
    }

    void Violation(const std::string &device, const char *what, uint64_t offset)
    {
        violations_.push_back(device + ": " + what + " at " + Hex(static_cast<uint32_t>(offset)));
    }

    uint64_t ImageSize() const { return imageSize_; }

    // Bytes of the image, by offset into it. False with errno.
    bool ReadImage(uint64_t at, void *data, size_t size)
    {
        return ReadRange(imageFd_, data, size, at);
    }
    bool WriteImage(uint64_t at, const void *data, size_t size)
    {
        Changed(at, at + size);
        return WriteRange(imageFd_, data, size, at);
    }

    // Sets whole erase blocks to 0xFF.
    bool Erase(uint64_t at, uint64_t size)
    {
        std::vector<uint8_t> erased(std::min<uint64_t>(size, kChunk), 0xFF);
        for (uint64_t done = 0; done < size; done += erased.size()) {
            if (!WriteImage(at + done, erased.data(),
                            std::min<uint64_t>(erased.size(), size - done))) {
                return false;
            }
        }
        return true;
    }

    // Programs bytes as NOR does: bits can only be cleared. False when a bit
    // had to be set (the write went without an erase) or the image could not
    // be written.
    bool Program(const Partition &part, uint64_t position, const uint8_t *data, size_t size)
    {
        bool setsBits = false;
        std::vector<uint8_t> chunk;
        for (size_t done = 0; done < size;) {
            size_t length = std::min(size - done, kChunk);
            uint64_t at = uint64_t{part.offset} + position + done;
            chunk.resize(length);
            if (!ReadImage(at, chunk.data(), length)) {
                return false;
            }
            for (size_t i = 0; i < length; ++i) {
                if ((data[done + i] & ~chunk[i]) != 0 && !setsBits) {
                    setsBits = true;
                    Violation(part.device, "write without erase", position + done + i);
                }
                chunk[i] &= data[done + i];
            }
            if (!WriteImage(at, chunk.data(), length)) {
                return false;
            }
            done += length;
        }
        return !setsBits;
    }

    Flash flash;

private:
    std::string Path(const char *name) const { return dir_ + "/" + name; }

    // Every change of the image names its bytes, as offsets into it.
    void Changed(uint64_t from, uint64_t to)
    {
        dirtyFrom_ = std::min(dirtyFrom_, from);
        dirtyTo_ = std::max(dirtyTo_, to);
    }

    // Copies bytes of the image into a device file.
    bool CopyWindow(int fd, const Partition &part, uint64_t from, uint64_t to)
    {
        std::vector<uint8_t> chunk(std::min<uint64_t>(to - from, kChunk));
        for (uint64_t at = from; at < to; at += chunk.size()) {
            size_t length = static_cast<size_t>(std::min<uint64_t>(chunk.size(), to - at));
            if (!ReadImage(at, chunk.data(), length) ||
                !WriteRange(fd, chunk.data(), length, at - part.offset)) {
                return false;
            }
        }
        return true;
    }

    // Brings every device file up to date: the changed bytes of its window,
    // or all of it when it moved, or when what the file showed was not the
    // flash (an outside write that broke a rule, a wrong size).
    int Publish()
    {
        for (const Partition &part : flash.partitions) {
            bool seen = seen_.count(part.device) != 0;
            auto loaded =
                std::find_if(loadedParts_.begin(), loadedParts_.end(),
                             [&part](const Partition &old) { return old.device == part.device; });
            bool moved = loaded == loadedParts_.end() || loaded->offset != part.offset ||
                         loaded->size != part.size;
            bool whole = rewriteAll_ || moved || (seen && stale_.count(part.device) != 0);
            uint64_t from = whole ? part.offset : std::max<uint64_t>(dirtyFrom_, part.offset);
            uint64_t to = whole ? uint64_t{part.offset} + part.size
                                : std::min<uint64_t>(dirtyTo_, uint64_t{part.offset} + part.size);
            if (from < to || whole) {
                base::UniqueFd fd(open(part.device.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                bool ok = fd.Valid() && CopyWindow(fd.Get(), part, from, to) &&
                          (!whole || ftruncate(fd.Get(), part.size) == 0);
                base::ErrnoKeeper keep;
                fd.Reset();
                if (!ok) {
                    return -1;
                }
            } else if (!seen) {
                continue;  // neither looked at nor written: its mark stands
            }
            if (Mark(part.device, Marks()[part.device]) != 0) {
                Marks().erase(part.device);
                return -1;
            }
        }
        return 0;
    }

    // A device file that differs from its window was written by another
    // program (dd): the difference is programmed into the flash. All files
    // are compared before anything changes, since windows may overlap.
    bool TakeInOutsideWrites()
    {
        struct Run {
            size_t part;
            uint64_t from, to;
        };
        std::vector<Run> runs;
        std::vector<uint8_t> written, window;
        for (size_t i = 0; i < flash.partitions.size(); ++i) {
            const Partition &part = flash.partitions[i];
            struct stat st;
            auto known = Marks().find(part.device);
            bool exists = stat(part.device.c_str(), &st) == 0;
            if (exists && known != Marks().end() && known->second.Same(st)) {
                continue;
            }
            seen_.insert(part.device);
            uint64_t fileSize = exists ? static_cast<uint64_t>(st.st_size) : 0;
            if (fileSize != part.size) {
                stale_.insert(part.device);
            }
            if (fileSize > part.size) {
                Violation(part.device, "write past the end", part.size);
            }
            int fd = exists ? open(part.device.c_str(), O_RDONLY | O_CLOEXEC) : -1;
            uint64_t common = std::min<uint64_t>(fileSize, part.size);
            written.resize(kChunk);
            window.resize(kChunk);
            bool inRun = false;
            for (uint64_t at = 0; fd >= 0 && at < common; at += kChunk) {
                size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, common - at));
                if (!ReadRange(fd, written.data(), length, at) ||
                    !ReadImage(uint64_t{part.offset} + at, window.data(), length)) {
                    close(fd);
                    return false;
                }
                if (!inRun && memcmp(written.data(), window.data(), length) == 0) {
                    continue;
                }
                for (size_t j = 0; j < length; ++j) {
                    bool differs = written[j] != window[j];
                    if (differs && !inRun) {
                        runs.push_back({i, at + j, at + j});
                        inRun = true;
                    } else if (!differs && inRun) {
                        runs.back().to = at + j;
                        inRun = false;
                    }
                }
            }
            if (inRun) {
                runs.back().to = common;
            }
            if (!runs.empty() && runs.back().part == i) {
                stale_.insert(part.device);
            }
            if (fd >= 0) {
                close(fd);
            }
        }
        // The outside bytes are read again from their files, which nothing
        // here changes.
        for (const Run &run : runs) {
            const Partition &part = flash.partitions[run.part];
            if (AnyLocked(uint64_t{part.offset} + run.from, run.to - run.from)) {
                Violation(part.device, "write into a locked block", run.from);
                continue;
            }
            int fd = open(part.device.c_str(), O_RDONLY | O_CLOEXEC);
            written.resize(kChunk);
            for (uint64_t at = run.from; fd >= 0 && at < run.to; at += kChunk) {
                size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, run.to - at));
                if (!ReadRange(fd, written.data(), length, at)) {
                    break;
                }
                Program(part, at, written.data(), length);
            }
            if (fd >= 0) {
                close(fd);
            }
        }
        return true;
    }

    std::string dir_;
    int lockFd_ = -1;
    int imageFd_ = -1;
    uint64_t imageSize_ = 0;
    std::string loadedState_;
    std::vector<Partition> loadedParts_;
    uint64_t dirtyFrom_ = UINT64_MAX;
    uint64_t dirtyTo_ = 0;
    bool rewriteAll_ = false;
    std::set<std::string> seen_;   // device files read in this visit
    std::set<std::string> stale_;  // and those of them that did not show the flash
    std::map<std::string, unsigned> counts_;
    bool countsChanged_ = false;
    std::vector<Fault> faults_;
    std::vector<std::string> journal_;
    std::vector<std::string> violations_;
};

bool NameMatches(const uint8_t *entryName, const char *name)
{
    char stored[kEntryName + 1] = {};
    char wanted[kEntryName + 1] = {};
    memcpy(stored, entryName, kEntryName);
    memcpy(wanted, name, kEntryName);
    return strcasecmp(stored, wanted) == 0;
}

int SetDirectoryEntry(Session &session, const Partition &part, const KEST_MTD_FIS_ENTRY &entry)
{
    uint8_t stored[kEntrySize];
    for (uint32_t at = 0; at + kEntrySize <= part.size; at += kEntrySize) {
        uint64_t where = uint64_t{part.offset} + at;
        if (!session.ReadImage(where, stored, kEntrySize)) {
            return session.Fail(EIO);
        }
        if (stored[0] == 0xFF) {
            break;
        }
        if (NameMatches(stored, entry.name)) {
            memcpy(stored + kEntryBase, &entry.flash_base, 4);
            memcpy(stored + kEntrySizeField, &entry.size, 4);
            memcpy(stored + kEntryLength, &entry.data_length, 4);
            return session.WriteImage(where, stored, kEntrySize) ? session.Commit()
                                                                 : session.Fail(EIO);
        }
    }
    return session.Fail(ENOENT);
}

int SetGeometry(Session &session, Partition &part, const KEST_MTD_PART_SIZE &geometry)
{
    const Flash &flash = session.flash;
    uint64_t offset = uint64_t{geometry.offset} - flash.base;
    if (geometry.offset < flash.base || geometry.size == 0 || offset % flash.eraseSize != 0 ||
        geometry.size % flash.eraseSize != 0 || offset + geometry.size > session.ImageSize()) {
        return session.Fail(EINVAL);
    }
    part.offset = static_cast<uint32_t>(offset);
    part.size = geometry.size;
    return session.Commit();
}

// MEMERASE, MEMLOCK and MEMUNLOCK over a range of the partition.
int BlockRange(Session &session, Partition &part, unsigned long request,
               const erase_info_user &range)
{
    Flash &flash = session.flash;
    uint64_t start = uint64_t{part.offset} + range.start;
    if (uint64_t{range.start} + range.length > part.size) {
        return session.Fail(EINVAL);
    }
    if (request != MEMERASE) {
        for (uint64_t block = start / flash.eraseSize;
             block * flash.eraseSize < start + range.length; ++block) {
            flash.locked[block] = request == MEMLOCK;
        }
        return session.Commit();
    }
    if (range.start % flash.eraseSize != 0 || range.length % flash.eraseSize != 0) {
        return session.Fail(EINVAL);
    }
    if (session.AnyLocked(start, range.length)) {
        return session.Fail(EROFS);
    }
    return session.Erase(start, range.length) ? session.Commit() : session.Fail(EIO);
}

}  // namespace

std::string StateDir(const std::string &deviceDir)
{
    return deviceDir + "/.flashsim";
}

int Create(const Flash &flash)
{
    if (!Valid(flash, flash.image.size()) || flash.partitions.empty()) {
        errno = EINVAL;
        return -1;
    }
    Session session;
    if (session.Begin(base::PathFolder(flash.partitions.front().device), true) != 0 ||
        session.Reset(flash) != 0) {
        return -1;
    }
    return session.Commit();
}

int Load(const std::string &deviceDir, Flash &flash)
{
    Session session;
    if (session.Begin(deviceDir) != 0 || session.Commit() != 0) {
        return -1;
    }
    flash = session.flash;
    flash.image.resize(session.ImageSize());
    return session.ReadImage(0, flash.image.data(), flash.image.size()) ? 0 : -1;
}

int SetFaults(const std::string &deviceDir, const std::vector<Fault> &faults)
{
    // Knobs for the flash-buffer call may come without a flash.
    Session session;
    if (session.Begin(deviceDir, true) != 0) {
        return -1;
    }
    for (const auto &fault : faults) {
        if (HasSpace(fault.op) || HasSpace(fault.device) || fault.device.empty()) {
            errno = EINVAL;
            return -1;
        }
    }
    return RewriteFile(StateDir(deviceDir) + "/faults", FormatFaults(faults)) ? 0 : -1;
}

std::vector<Operation> Journal(const std::string &deviceDir)
{
    std::vector<Operation> journal;
    std::string text;
    Flash ignored;
    if (Load(deviceDir, ignored) != 0 || !ReadFileText(StateDir(deviceDir) + "/journal", text)) {
        return journal;
    }
    for (const auto &line : Lines(text)) {
        std::istringstream in(line);
        Operation op;
        if (in >> op.op >> op.device >> op.nth) {
            journal.push_back(op);
        }
    }
    return journal;
}

std::vector<std::string> Violations(const std::string &deviceDir)
{
    std::string text;
    Flash ignored;
    if (Load(deviceDir, ignored) != 0 || !ReadFileText(StateDir(deviceDir) + "/violations", text)) {
        return {};
    }
    return Lines(text);
}

namespace device {

int Open(const std::string &device)
{
    Session session;
    if (session.BeginOn(device) == nullptr) {
        return -1;
    }
    const Fault *fault = session.Count("open", device);
    return fault != nullptr ? session.Fail(fault->error) : session.Commit();
}

ssize_t Read(const std::string &device, uint64_t position, void *buffer, size_t count)
{
    Session session;
    const Partition *part = session.BeginOn(device);
    if (part == nullptr) {
        return -1;
    }
    if (const Fault *fault = session.Count("read", device)) {
        return session.Fail(fault->error);
    }
    size_t size = position >= part->size ? 0 : std::min<uint64_t>(count, part->size - position);
    if (size > 0 && !session.ReadImage(part->offset + position, buffer, size)) {
        return session.Fail(EIO);
    }
    return session.Commit() == 0 ? static_cast<ssize_t>(size) : -1;
}

ssize_t Write(const std::string &device, uint64_t position, const void *buffer, size_t count)
{
    Session session;
    const Partition *part = session.BeginOn(device);
    if (part == nullptr) {
        return -1;
    }
    const Fault *fault = session.Count("write", device);
    if (fault != nullptr && fault->op == "write") {
        return session.Fail(fault->error);
    }
    if (position >= part->size) {
        return session.Fail(ENOSPC);
    }
    size_t size = std::min<uint64_t>(count, part->size - position);
    if (fault != nullptr && fault->op == "short-write") {
        size /= 2;
    }
    if (session.AnyLocked(part->offset + position, size)) {
        return session.Fail(EROFS);
    }
    std::vector<uint8_t> data(static_cast<const uint8_t *>(buffer),
                              static_cast<const uint8_t *>(buffer) + size);
    if (fault != nullptr && fault->op == "flip-write" && size > 0) {
        data[size / 2] ^= 0x01;
    }
    if (!session.Program(*part, position, data.data(), size)) {
        return session.Fail(EIO);
    }
    return session.Commit() == 0 ? static_cast<ssize_t>(size) : -1;
}

int Ioctl(const std::string &device, unsigned long request, void *argument)
{
    static const std::map<unsigned long, const char *> kOps = {
        {MEMGETINFO, "getinfo"},
        {MEMERASE, "erase"},
        {MEMLOCK, "lock"},
        {MEMUNLOCK, "unlock"},
        {KEST_MTD_SET_PART_SIZE, "geometry"},
        {KEST_MTD_SET_FIS_ENTRY, "entry"},
    };
    auto op = kOps.find(request);
    if (op == kOps.end()) {
        errno = ENOTTY;
        return -1;
    }
    if (argument == nullptr) {
        errno = EFAULT;
        return -1;
    }
    Session session;
    Partition *part = session.BeginOn(device);
    if (part == nullptr) {
        return -1;
    }
    if (const Fault *fault = session.Count(op->second, device)) {
        return session.Fail(fault->error);
    }
    switch (request) {
    case MEMGETINFO: {
        mtd_info_user info{};
        info.type = MTD_NORFLASH;
        info.flags = MTD_CAP_NORFLASH;
        info.size = part->size;
        info.erasesize = session.flash.eraseSize;
        info.writesize = 1;
        memcpy(argument, &info, sizeof info);
        return session.Commit();
    }
    case KEST_MTD_SET_PART_SIZE: {
        KEST_MTD_PART_SIZE geometry;
        memcpy(&geometry, argument, sizeof geometry);
        return SetGeometry(session, *part, geometry);
    }
    case KEST_MTD_SET_FIS_ENTRY: {
        KEST_MTD_FIS_ENTRY entry;
        memcpy(&entry, argument, sizeof entry);
        return SetDirectoryEntry(session, *part, entry);
    }
    default: {
        erase_info_user range;
        memcpy(&range, argument, sizeof range);
        return BlockRange(session, *part, request, range);
    }
    }
}

int Buffer(const std::string &deviceDir, int allocate, bool *simulated)
{
    struct stat st;
    *simulated = stat(StateDir(deviceDir).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!*simulated) {
        return 0;
    }
    Session session;
    if (session.Begin(deviceDir) != 0) {
        return -1;
    }
    const Fault *fault = session.Count(allocate ? "buffer-alloc" : "buffer-free", "-");
    int error = fault != nullptr ? fault->error : ENOSYS;
    return error != 0 ? session.Fail(error) : session.Commit();
}

}  // namespace device

}  // namespace kest::flashsim
