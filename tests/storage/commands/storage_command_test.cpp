// How the storage code's commands tell the end of a tool: the exit status,
// 255 for a program that could not be run, -1 for one that was killed.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "commands/storage_command.h"
#include "support/harness/scratch_dir.h"

namespace {

TEST(StorageCommand, TheEndOfAToolIsItsStatus)
{
    const struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "exit 127"}, 127},
        {{"/bin/sh", "-c", "kill -KILL $$"}, -1},
        {{"/no/such/tool"}, 255},
        {{}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(kest::core::CommandText(c.argv));
        EXPECT_EQ(kest::storage::RunCommand(c.argv), c.status);
        EXPECT_EQ(kest::storage::WaitStatusOf(kest::storage::RunCommand(c.argv)),
                  c.status < 0 ? -1 : c.status << 8);
    }
}

TEST(StorageCommand, OutputAndErrorsGoToTheFileMadeAfresh)
{
    kest::test::ScratchDir dir;
    dir.Write("out", "old\n");
    EXPECT_EQ(kest::storage::RunCommand({"/bin/sh", "-c", "echo out; echo err >&2; exit 2"},
                                        (dir / "out").c_str()),
              2);
    EXPECT_EQ(dir.Read("out"), "out\nerr\n");
}

}  // namespace
