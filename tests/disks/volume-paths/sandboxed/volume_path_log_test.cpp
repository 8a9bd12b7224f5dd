#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "kest_volume.h"
#include "support/harness/syslog_capture.h"

namespace {

// The number parser tells why a path was refused; the path parser stays silent.
TEST(VolumePathLog, OnlyTheNumberParserLogsAnUnsupportedPath)
{
    KEST_VOLUME_NUM num;
    ASSERT_EQ(KESTVolumePathNumParse("/volume1.snap_3", &num), 0);
    auto texts = kest::test::SyslogTexts(LOG_DEBUG);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("volume_path_num_parse.cpp:"), std::string::npos);
    EXPECT_NE(texts[0].find(" NOT supported volume path: /volume1.snap_3"), std::string::npos);

    KEST_VOLUME_PATH path;
    ASSERT_EQ(KESTVolumePathParse("/home/x", &path), -1);
    EXPECT_EQ(kest::test::SyslogRecords().size(), 1u);
}

}  // namespace
