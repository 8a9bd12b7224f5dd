#ifndef KEST_TESTS_SCHED_FIXTURE_H
#define KEST_TESTS_SCHED_FIXTURE_H

// An appliance for the task scheduler: a real /etc/crontab with a foreign
// line, crond as a recorder of the signals it gets behind its pid file, the
// folder of the persistent task file, and what the tests ask of the files.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "scheduler/sched_support.h"
#include "kestsched.h"
#include "kestschedbackend.h"
#include "support/appliance/named_process.h"

namespace kest::test {

using Texts = std::vector<std::string>;

constexpr const char *kCrontabHead = "SHELL=/bin/sh\n0\t4\t*\t*\t*\troot\t/usr/bin/other\n";

// A task schedule as the tests write it.
struct Planned {
    const char *name = "";
    const char *cmd = "echo hi";
    int32_t type = KEST_SCHED_TYPE_DAILY;
    const char *week = "1111111";
    uint32_t startYear = 0, startMonth = 0, startDay = 0;
    uint32_t runHour = 0, runMin = 0, repeatHour = 0, lastWorkHour = 0;
    int enabled = 1;
};

class SchedulerTest : public testing::Test {
protected:
    void SetUp() override;

    // The schedule backend's operations, from the registry.
    static const KEST_SCHED_BACKEND &Schedule();
    // A new record from the allocator (the backend's default task) with the planned fields.
    static Task Allocated(const Planned &planned);
    // Allocates, fills and saves a task; its id, or -1.
    static int32_t Saved(const Planned &planned);
    // The stored task of the id, or null.
    static Task Loaded(int32_t id);

    NamedProcess crond_{"/usr/sbin/crond", {}, "/var/run/crond.pid"};
};

// The section headers of a task file, in file order; none when it is missing.
Texts Sections(const std::string &path);
// The pairs of one section of a task file, as "key=value".
Texts Pairs(const std::string &path, const std::string &section);
// Appends the task's section, as the backend writes it, to a task file.
void AddSection(const std::string &path, int32_t id, const KEST_SCHED_TASK *task);
// Whether an error line holding the text was logged.
bool Logged(const std::string &text);
// cron's own check of /etc/crontab.
bool CronAccepts();

}  // namespace kest::test

#endif
