#ifndef KEST_MIGRATION_FILES_H
#define KEST_MIGRATION_FILES_H

// What many steps share: the two settings files, the quoted pair format, the
// marks of steps that ran once, and the replacement of a whole file.

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace kest::migration {

constexpr const char *kSystemSettings = "/etc/kestinfo.conf";
constexpr const char *kModelDefaults = "/etc.defaults/kestinfo.conf";
// key="value"
constexpr const char *kQuotedPair = "%s=\"%s\"\n";

// A step whose result would change again when it ran a second time records
// in the system settings that it carried its value forward (key="yes"); a
// set mark means the step has nothing left to do.
bool MarkedDone(const char *markKey);
// 0, or -1 (error state of the write).
int MarkDone(const char *markKey);

// A new file beside a target that replaces it only when committed: created
// exclusively (mode 0600, owned by the process) unless Begin is given the
// target's status to copy owner and mode from.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();  // abandons an uncommitted replacement
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // 0, or -1 with errno.
    int Begin(const std::string &target, const struct stat *like = nullptr);
    FILE *Out() const { return out_; }
    const std::string &Path() const { return temp_; }
    // Flushes, syncs and renames over the target. 0, or -1 with errno (the
    // target stays as it was).
    int Commit();
    void Abandon();

private:
    FILE *out_ = nullptr;
    std::string target_;
    std::string temp_;
};

// A rewrite of a settings file that a step must make exactly once, whatever
// moment a power cut strikes: the step works on a copy staged beside the file
// ("<path>.migrating"), its mark is set, and only then does the copy replace
// the file. A walk that finds the mark with a staged copy finishes that move;
// one that finds a copy without the mark drops it and starts again.
class MarkedRewrite {
public:
    MarkedRewrite(const char *path, const char *markKey);
    ~MarkedRewrite();  // drops a copy not yet marked
    MarkedRewrite(const MarkedRewrite &) = delete;
    MarkedRewrite &operator=(const MarkedRewrite &) = delete;

    // 1 when there is nothing to do (marked, or no file), 0 when the step's
    // changes go to Staged(), -1 with errno.
    int Begin();
    const std::string &Staged() const { return staged_; }
    // Sets the mark, then moves the copy over the file. 0, or -1 (a copy
    // already marked stays for the next walk to move).
    int Commit();

private:
    std::string path_;
    std::string staged_;
    const char *mark_;
    bool marked_ = false;
};

}  // namespace kest::migration

#endif
