#include "support/stand-ins/cutting_programs.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kCutRuns = "/.sandbox/cut.runs";
constexpr const char *kCutAt = "/.sandbox/cut.at";  // "<run> <pid to stop>"

std::string RealProgram(const std::string &path)
{
    return "/.sandbox/" + path.substr(path.rfind('/') + 1) + ".real";
}

void Arm(unsigned run, pid_t victim)
{
    WriteFile(kCutAt, std::to_string(run) + " " + std::to_string(victim) + "\n");
}

}  // namespace

void InstallCuttingPrograms(const std::vector<std::string> &paths)
{
    WriteFile(kCutRuns, "0\n");
    Arm(0, 0);
    for (const std::string &path : paths) {
        const std::string real = RealProgram(path);
        if (!Exists(real)) {
            WriteFile(real, ReadFile(path), 0755);
        }
        // The cut is taken back as it falls: a later run of the same
        // number never stops a process that took the victim's number. The
        // count is read by the shell itself: a sweep runs these thousands
        // of times, and each program started costs most of a run's time.
        const std::string halfCopy = path.substr(path.rfind('/') + 1) != "cp" ? "" : R"(
  for a; do src=$dst; dst=$a; done
  [ -d "$dst" ] && dst="$dst/${src##*/}"
  head -c $(($(wc -c < "$src") / 2)) "$src" > "$dst")";
        InstallStandIn(
            path,
            std::string(R"(read n < /.sandbox/cut.runs; n=$((n + 1)); echo $n > /.sandbox/cut.runs
read cut victim < /.sandbox/cut.at
if [ "$n" = "$cut" ]; then
  echo "0 0" > /.sandbox/cut.at)") +
                halfCopy + R"(
  kill -KILL "$victim"
  exit 1
fi
exec )" + real + R"( "$@"
)");
    }
}

int RunCutAt(unsigned run, const std::function<int()> &body)
{
    WriteFile(kCutRuns, "0\n");
    pid_t child = fork();
    if (child == 0) {
        Arm(run, getpid());
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    Arm(0, 0);
    return status;
}

unsigned CuttingProgramRuns()
{
    return static_cast<unsigned>(std::stoul(ReadFile(kCutRuns)));
}

}  // namespace kest::test
