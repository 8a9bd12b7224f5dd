// The stand-in program for the appliance's /sbin/sfdisk (standin_sfdisk.h).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/formats/msdos_table.h"
#include "support/stand-ins/standin_sfdisk_files.h"

using kest::test::MsdosPartition;
using kest::test::MsdosTable;

namespace {

// Bounds three things: the numbers List tries when no -N is given, the range "-1" removes in
// FastDelete, and the highest number Planned accepts.
constexpr int kMaxNumber = 128;

// Carries the message of a call that ends in failure. main catches it, prints it to stderr after
// "sfdisk: " and exits 1.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The optional fields keep "not given" apart from "given as 0". Change needs that difference,
// since a removal is asked for by explicit zeros.
struct Request {
    bool list = false;
    bool signature = false;     // -M1
    bool extended = false;      // -E
    std::string fastDelete;     // "a:b" or "-1"
    std::optional<int> number;  // -N
    std::optional<uint64_t> gap, start, size;
    bool toEnd = false;  // -z-1
    std::optional<unsigned> type;
    std::string disk;  // "/dev/sdb"
};

// Parses a whole unsigned number or throws Refusal naming the option, so trailing characters as in
// "12x" are refused too.
uint64_t Number(const std::string &text, int base, const std::string &option)
{
    char *end = nullptr;
    errno = 0;
    // An empty text or a leading '-' skips strtoull, which would turn "-1" into a huge value. That
    // leaves end null, so the check below refuses it. errno is cleared first because strtoull sets
    // it on overflow but does not reset it on success.
    unsigned long long value =
        text.empty() || text[0] == '-' ? 0 : strtoull(text.c_str(), &end, base);
    if (end == nullptr || *end != '\0' || errno != 0) {
        throw Refusal("bad value for " + option + ": '" + text + "'");
    }
    return value;
}

// Turns the command line into a Request, refusing unknown words so that a caller's new option does
// not pass unnoticed. The second branch accepts its options without any effect.
Request Parse(int argc, char **argv)
{
    Request r;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The value is joined to a two-character option: "-N5" gives "5". A bare "-N" gives an
        // empty text, which Number refuses.
        std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
        auto starts = [&](const char *option) { return arg.rfind(option, 0) == 0; };
        if (arg == "-l") {
            r.list = true;
        } else if (arg == "-uS" || arg == "-q" || arg == "-f" || arg == "-F" || arg == "-D" ||
                   arg == "-A" || arg == "--no-reread") {
        } else if (arg == "-M1") {
            r.signature = true;
        } else if (arg == "-E") {
            r.extended = true;
        } else if (arg == "--fast-delete" && i + 1 < argc) {
            // The range is the next word, so i moves past it. With no word left the branch is not
            // taken and the option is refused as unknown.
            r.fastDelete = argv[++i];
        } else if (starts("-N")) {
            r.number = static_cast<int>(Number(value, 10, "-N"));
        } else if (starts("-j")) {
            r.gap = Number(value, 10, "-j");
        } else if (starts("-o")) {
            r.start = Number(value, 10, "-o");
        } else if (arg == "-z-1") {
            // Has to be tested before the "-z" prefix below, where Number would refuse the minus
            // sign.
            r.toEnd = true;
        } else if (starts("-z")) {
            r.size = Number(value, 10, "-z");
        } else if (starts("-t")) {
            // Types are read as hex: "-t83" gives 0x83, which is 131.
            r.type = static_cast<unsigned>(Number(value, 16, "-t"));
        } else if (starts("/dev/") && r.disk.empty()) {
            // Only the first /dev/ word is the disk; a second one falls through to the refusal.
            r.disk = arg;
        } else {
            throw Refusal("unknown argument '" + arg + "'");
        }
    }
    if (r.disk.empty()) {
        throw Refusal("no disk");
    }
    return r;
}

// The test asked this call to fail.
bool SetToFail(int argc, char **argv)
{
    // Each rule is a pair, an argument and a count. "-N5 2" fails the second sfdisk call that has
    // the word -N5, and neither the first nor the third. Without a rules file the loop does not
    // run and nothing fails.
    std::ifstream rules(kest::test::kSfdiskFailures);
    std::vector<std::string> calls = kest::test::StandInCalls();
    for (std::string argument; rules >> argument;) {
        long nth = 0;
        rules >> nth;
        // A rule concerns only calls that hold its argument. Without this, a later call lacking it
        // would still find the old count equal to nth and fail as well.
        if (std::find(argv + 1, argv + argc, argument) == argv + argc) {
            continue;
        }
        long seen = 0;
        for (const std::string &call : calls) {
            std::istringstream words(call);
            std::string program;
            words >> program;
            if (program != "/sbin/sfdisk") {
                continue;
            }
            for (std::string word; words >> word;) {
                if (word == argument) {
                    ++seen;
                    // A call counts once, however often it repeats the word.
                    break;
                }
            }
        }
        if (seen == nth) {
            return true;
        }
    }
    return false;
}

// Prints the listings a test has set, and reads the disk's own table only when none of them
// exists. The exit status is 1 when there is nothing to print.
int List(const Request &r)
{
    // Drops "/dev/", which Parse has made sure the name starts with.
    const std::string name = r.disk.substr(5);
    std::vector<std::string> lines;
    // With -N both bounds are that number, so one listing is tried; without it, 1 to kMaxNumber.
    for (int n = r.number.value_or(1); n <= r.number.value_or(kMaxNumber); ++n) {
        std::string listed = kest::test::SfdiskListingFile(name, n);
        if (kest::test::Exists(listed)) {
            lines.push_back(kest::test::ReadFile(listed));
        }
    }
    if (lines.empty() && kest::test::Exists(r.disk)) {
        for (const MsdosPartition &p : kest::test::ReadMsdosTable(r.disk).partitions) {
            if (!r.number || p.number == *r.number) {
                lines.push_back(
                    kest::test::SfdiskListingLine(name, p.number, p.start, p.size, p.type) + "\n");
            }
        }
    }
    for (const std::string &line : lines) {
        fputs(line.c_str(), stdout);
    }
    return lines.empty() ? 1 : 0;
}

// Removes the partitions numbered first to last; the extended one takes its
// logical partitions along.
void Remove(MsdosTable &table, int first, int last)
{
    // Looked up before the erase below, which shifts the elements of the list.
    const MsdosPartition *extended = table.Extended();
    bool logicalToo = extended != nullptr && extended->number >= first && extended->number <= last;
    auto &parts = table.partitions;
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&](const MsdosPartition &p) {
                                   return (p.number >= first && p.number <= last) ||
                                          (logicalToo && p.number >= 5);
                               }),
                parts.end());
    // Logical partitions are numbered in chain order.
    int number = 5;
    // Closes the gaps a removal leaves: with 5, 6 and 7 present, removing 5 turns 6 and 7 into 5
    // and 6. Primary numbers stay as they are. The list must be in number order here, which the
    // sort in Change keeps.
    for (MsdosPartition &p : parts) {
        if (p.number >= 5) {
            p.number = number++;
        }
    }
}

// "5:6" removes both by the numbers they had before the call, since Remove renumbers only after
// erasing. A range whose first number is above its last matches nothing.
void FastDelete(MsdosTable &table, const std::string &range)
{
    if (range == "-1") {
        Remove(table, 1, kMaxNumber);
        return;
    }
    size_t colon = range.find(':');
    if (colon == std::string::npos) {
        throw Refusal("bad range '" + range + "'");
    }
    int first = static_cast<int>(Number(range.substr(0, colon), 10, "--fast-delete"));
    int last = static_cast<int>(Number(range.substr(colon + 1), 10, "--fast-delete"));
    Remove(table, first, last);
}

// End() is the sector after the last one, so neighbours do not overlap: 100 to 200 and 200 to 300
// give 200 < 200, which is false.
bool Overlap(const MsdosPartition &a, const MsdosPartition &b)
{
    return a.start < b.End() && b.start < a.End();
}

// Works out the partition a request describes and checks it against the table without changing the
// table. r.number must be set. The checks are ordered: later steps use extended for a logical
// partition without testing it again.
MsdosPartition Planned(const MsdosTable &table, const Request &r, uint64_t diskSectors)
{
    const int n = *r.number;
    const bool logical = n >= 5;
    const MsdosPartition *extended = table.Extended();
    if (n < 1 || n > kMaxNumber) {
        throw Refusal("bad partition number " + std::to_string(n));
    }
    if (!table.signature) {
        throw Refusal("the disk has no partition table");
    }
    if (logical && extended == nullptr) {
        throw Refusal("no extended partition for partition " + std::to_string(n));
    }
    int logicalCount = 0;
    for (const MsdosPartition &p : table.partitions) {
        logicalCount += p.number >= 5 ? 1 : 0;
    }
    // Keeps logical numbers without gaps: with 5 and 6 present the count is 2, so 7 is the highest
    // allowed. The lookup of n - 1 further down relies on it.
    if (logical && n > logicalCount + 5) {
        throw Refusal("logical partition " + std::to_string(n) + " before " +
                      std::to_string(logicalCount + 5));
    }
    if (!r.type) {
        throw Refusal("no type");
    }
    MsdosPartition made{n, 0, 0, *r.type};
    // -E must be given exactly when the type is an extended one. Such a partition cannot have a
    // logical number, and a second one is refused unless it replaces the first under the same
    // number.
    if (r.extended != made.IsExtended() || (made.IsExtended() && logical) ||
        (made.IsExtended() && extended != nullptr && extended->number != n)) {
        throw Refusal("bad extended partition " + std::to_string(n));
    }

    if (r.start) {
        made.start = *r.start;
    } else if (r.gap) {
        // The gap counts from the end of the partition before: the extended one's start for 5, the
        // previous logical one's end above 5, and for a primary the end of the last lower-numbered
        // one, or 0. If partition 1 ends at 5000, a gap of 100 puts partition 2 at 5100.
        uint64_t from = 0;
        if (n == 5) {
            from = extended->start;
        } else if (logical) {
            from = table.Find(n - 1)->End();
        } else {
            for (const MsdosPartition &p : table.partitions) {
                if (p.number < n) {
                    from = p.End();
                }
            }
        }
        made.start = from + *r.gap;
    } else {
        throw Refusal("no start");
    }
    // The first sector of the disk holds the table, and the first of the extended partition holds
    // the record of its logical ones, so neither can be used.
    const uint64_t floor = logical ? extended->start + 1 : 1;
    const uint64_t ceiling = logical ? extended->End() : diskSectors;
    if (r.toEnd) {
        // A start at or past the ceiling gives 0 instead of wrapping around, and the check below
        // refuses it. On 10000 sectors, a start of 9000 gives 1000.
        made.size = made.start < ceiling ? ceiling - made.start : 0;
    } else if (r.size) {
        made.size = *r.size;
    }
    if (made.size == 0 || made.start < floor || made.End() > ceiling) {
        throw Refusal("partition " + std::to_string(n) + " at " + std::to_string(made.start) +
                      " of " + std::to_string(made.size) + " sectors does not fit");
    }
    for (const MsdosPartition &p : table.partitions) {
        // Logical partitions are compared only with logical ones, as they lie inside the extended
        // partition and would always overlap it. The entry with the same number is left out
        // because it is being replaced.
        bool sameKind = (p.number >= 5) == logical;
        if (p.number != n && sameKind && Overlap(p, made)) {
            throw Refusal("partition " + std::to_string(n) + " overlaps partition " +
                          std::to_string(p.number));
        }
        if (made.IsExtended() && p.number >= 5 && (p.start <= made.start || p.End() > made.End())) {
            throw Refusal("logical partition " + std::to_string(p.number) + " left outside");
        }
    }
    return made;
}

// Applies the steps in a fixed order, deletion, new table, then one partition, to a copy in
// memory. The disk is written only at the end, so a Refusal on the way leaves it as it was.
int Change(const Request &r)
{
    MsdosTable table = kest::test::ReadMsdosTable(r.disk);
    if (!r.fastDelete.empty() && table.signature) {
        FastDelete(table, r.fastDelete);
    }
    // An existing table is kept; only a disk without one gets an empty one.
    if (r.signature && !table.signature) {
        table = MsdosTable{true, {}};
    }
    if (r.number) {
        // An option that was not given does not equal zero, so a removal needs start, size and
        // type all given as 0.
        bool removal = r.start == uint64_t{0} && r.size == uint64_t{0} && r.type == 0u;
        if (removal) {
            Remove(table, *r.number, *r.number);
        } else {
            MsdosPartition made = Planned(table, r, kest::test::DiskSectors(r.disk));
            auto &parts = table.partitions;
            parts.erase(
                std::remove_if(parts.begin(), parts.end(),
                               [&](const MsdosPartition &p) { return p.number == made.number; }),
                parts.end());
            parts.push_back(made);
            // Number order is what the gap search in Planned and the renumbering in Remove depend
            // on.
            std::sort(parts.begin(), parts.end(),
                      [](const MsdosPartition &a, const MsdosPartition &b) {
                          return a.number < b.number;
                      });
            printf("%s%d: start %llu, size %llu, type %x\n", r.disk.c_str(), made.number,
                   static_cast<unsigned long long>(made.start),
                   static_cast<unsigned long long>(made.size), made.type);
        }
    }
    kest::test::WriteMsdosTable(r.disk, table);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Recorded before anything can fail, so refused calls are on record too and SetToFail can
    // count the current one.
    kest::test::RecordStandInCall(std::vector<std::string>(argv, argv + argc));
    try {
        if (SetToFail(argc, argv)) {
            throw Refusal("failed as the test asked");
        }
        Request r = Parse(argc, argv);
        return r.list ? List(r) : Change(r);
    } catch (const std::exception &e) {
        fprintf(stderr, "sfdisk: %s\n", e.what());
        return 1;
    }
}
