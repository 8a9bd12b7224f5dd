// The time zone's files as they may be found: the input is a file, then
// (after NUL bytes) a zone name, an NTP key and an NTP line. The file is read
// as the zone list and as the clock file, then edited as the NTP daemon's
// file is: a line that holds its key is the one found by it afterwards.

#include <string>
#include <vector>

#include "settings-files/line_replace_or_add.h"
#include "time-zone/zone_files.h"
#include "fuzz_support.h"
#include "qlib_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> fields = kest::fuzz::Fields(data, size, 4);
    const std::string file = kest::fuzz::ScratchDir() + "/zone.conf";
    kest::fuzz::WriteFile(file, fields[0]);

    std::string text = "\x01";
    if (kest::services::ZoneListText(file.c_str(), fields[1].c_str(), &text)) {
        KEST_FUZZ_CHECK(text.size() < 80);
    } else {
        KEST_FUZZ_CHECK(text == "\x01");
    }
    const int daylight = kest::services::ClockDaylightFlag(file.c_str());
    KEST_FUZZ_CHECK(daylight >= -1 && daylight <= 1);

    const std::string &key = fields[2];
    const std::string line = fields[3].substr(0, fields[3].find('\0'));
    if (key.empty() || kest::services::LineReplaceOrAdd(file.c_str(), key.c_str(), line.c_str(),
                                                        "time_update_conf.cpp", "ntp.conf") != 0) {
        return 0;
    }
    if (QLIBCFileLineMatch(line.c_str(), key.c_str(), 0) == 1) {
        char found[4096];
        KEST_FUZZ_CHECK(QLIBCFileGetLine(file.c_str(), key.c_str(), found, sizeof found, 0) > 0);
        KEST_FUZZ_CHECK(line == found);
    }
    KEST_FUZZ_CHECK(QLIBCFileSetLine(file.c_str(), key.c_str(), nullptr, 0) >= 0);
    return 0;
}
