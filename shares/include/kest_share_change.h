#ifndef KEST_SHARE_CHANGE_H
#define KEST_SHARE_CHANGE_H

// The share changes that the services code calls: creating or changing a
// share, deleting shares, and the data mover that takes a share's data to
// another place through the volume's "@tmp".

#include "kest_file_copy.h"
#include "kest_share.h"
#include "qlib_defs.h"
#include "qlib_mresult.h"

// Steps of KESTShareMove.
#define KEST_SHARE_MOVE_TO_TMP 1    // copy into "@tmp" of the target volume
#define KEST_SHARE_MOVE_FROM_TMP 2  // from there to the target path
#define KEST_SHARE_MOVE_ALL 3
#define KEST_SHARE_MOVE_CLEAN_TMP 4

QLIB_BEGIN_DECLS

// Creates the share (old name null) or changes the share of the old name
// into the record: 0 or -1.
int KESTShareSet(const char *szOldName, KESTSHARE *pShare, const KEST_COPY_OPTION *pOption);
// Deletes the shares of the names, keeping or removing their data: 0 when
// one was deleted and no plugin failed, else -1; one code per share in
// *ppResult.
int KESTShareDelete(const char **rgszNames, int count, int cleanData, QLIBMRESULT **ppResult);
// Moves a share's data by the step: 0 or -1.
int KESTShareMove(const char *szOldPath, const char *szNewPath, int step,
                  const KEST_COPY_OPTION *pOption);

QLIB_END_DECLS

#endif
