#ifndef KEST_MIGRATION_MARKED_REWRITE_H
#define KEST_MIGRATION_MARKED_REWRITE_H

// A rewrite of a settings file that a step must make exactly once, whatever
// moment a power cut strikes: the step works on a copy staged beside the file
// ("<path>.migrating"), its mark is set, and only then does the copy replace
// the file. A walk that finds the mark with a staged copy finishes that move;
// one that finds a copy without the mark drops it and starts again.

#include <string>

namespace kest::migration {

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
    // Sets the mark, then moves the copy over the file and syncs its folder.
    // 0, or -1 (a copy already marked stays for the next walk to move, also
    // when the mark is in place but could not be made durable).
    int Commit();

private:
    std::string path_;
    std::string staged_;
    const char *mark_;
    bool marked_ = false;
};

}  // namespace kest::migration

#endif
