#ifndef KEST_UPDATER_WRITE_PROGRESS_H
#define KEST_UPDATER_WRITE_PROGRESS_H

namespace kest::updater {

// Stage 'P' at 60 + 40 x done / total; 100 when there is nothing to write.
void ReportWriteProgress();

}  // namespace kest::updater

#endif
