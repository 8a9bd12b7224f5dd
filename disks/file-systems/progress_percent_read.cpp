/*
 * Reads a percentage from the start of a progress file; -1 when it cannot be opened.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "progress_file_path.h"
#include "qlib_log.h"

float kest::disks::ReadProgressPercent(const char *file)
{
    std::unique_ptr<FILE, int (*)(FILE *)> progress(OpenProgressFile(file), fclose);
    if (!progress) {
        return -1;
    }
    char text[8] = "";
    // At most 7 bytes are read, which leaves room for the terminator. atof stops where the number
    // ends: "42.5%" gives 42.5.
    size_t length = fread(text, 1, sizeof text - 1, progress.get());
    text[length] = '\0';
    float percent = static_cast<float>(atof(text));
    if (percent < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d percent is illegal after fget and atof, progress file %s, percent=%f, "
                 "errno=%m",
                 file, static_cast<double>(percent));
    }
    return percent;
}
