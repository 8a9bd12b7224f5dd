#ifndef KEST_TESTS_SYSLOG_CAPTURE_H
#define KEST_TESTS_SYSLOG_CAPTURE_H

// Reads back what the sandbox's syslog catcher recorded: every record sent to
// /dev/log by the test or by programs it started.

#include <string>
#include <vector>

namespace kest::test {

struct SyslogRecord {
    int facility = 0;
    int priority = 0;
    std::string ident;
    std::string text;  // the message as logged, trailing newline included
};

// Every record so far, in the order they arrived. Waits until everything sent
// before the call has been written.
std::vector<SyslogRecord> SyslogRecords();

// The texts of the records at `priority`, or of all records when priority < 0.
std::vector<std::string> SyslogTexts(int priority = -1);

// True when a record has exactly this priority and text.
bool SyslogHas(int priority, const std::string &text);

// The same, where each "%d" in text stands for any decimal number: for lines
// that carry source lines ("KESTMTDILock(%d): parameter error"); and each
// "%s" for any text (an error state's tail).
bool SyslogLike(int priority, const std::string &text);
// The same among records read before.
bool AnyLike(const std::vector<SyslogRecord> &records, int priority, const std::string &text);

}  // namespace kest::test

#endif
