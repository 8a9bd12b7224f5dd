#ifndef KEST_SHARES_EA_KEEP_STREAM_H
#define KEST_SHARES_EA_KEEP_STREAM_H

namespace kest::shares {

// While set, the removal of a path's stream files leaves its "KestEAStream"
// in place; KESTEARemoveKeepStream sets it around one removal.
extern bool eaKeepStream;

}  // namespace kest::shares

#endif
