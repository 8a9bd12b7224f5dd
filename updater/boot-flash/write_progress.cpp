/*
 * Turns the bytes written so far into a progress figure for the writing stage.
 */
#include "write_progress.h"

#include "updt_flash.h"
#include "updt_report.h"

uint64_t gllTotalBytes = 0;
uint64_t gllDoneBytes = 0;

namespace kest::updater {

void ReportWriteProgress()
{
    // Multiplied before dividing to keep the fraction: 25 of 100 bytes give 60 + 1000 / 100 = 70.
    int percent =
        gllTotalBytes == 0 ? 100 : static_cast<int>(60 + gllDoneBytes * 40 / gllTotalBytes);
    UPDTSetProgress('P', percent);
}

}  // namespace kest::updater
