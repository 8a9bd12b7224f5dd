#ifndef KEST_SHARES_SHARE_INDEX_H
#define KEST_SHARES_SHARE_INDEX_H

// The two indexing daemons beside the share code. The file-index daemon
// keeps a database per share with file indexing on, reads the share's queue
// of changed paths (relative to the share) and is told over a Unix socket
// to start or stop a share. The media-index daemon reads one global queue of
// absolute paths and is woken with SIGUSR1. Nothing here waits for either
// beyond the socket's reply.

#include "qlib_defs.h"
#include "shared_names.h"

#define KEST_FINDEX_SCHEMA "/usr/kest/etc.defaults/fileindex.sql"
#define KEST_FINDEX_SQLITE "/usr/kest/bin/sqlite3"
#define KEST_INDEX_QUEUE "/var/spool/kest_indexing_queue"
#define KEST_INDEX_PID_FILE "/var/run/kestindexd.pid"

// The request to the file-index daemon: a 32-bit little-endian value, the
// share name (at most 492 characters) with its NUL, zeros.
#define KEST_FINDEX_REQUEST_SIZE 500
#define KEST_FINDEX_NAME_CHARS 492
// The longest the daemon is waited for, from the connect to its reply: the
// share changes tell it under their lock.
#define KEST_FINDEX_WAIT_SECONDS 5

// The values of a request.
#define KEST_FINDEX_START 0
#define KEST_FINDEX_STOP 1

// Operations of the share queue (KESTFIndexAdd).
#define KEST_FINDEX_OP_ADD 1       // "a:" a copied path
#define KEST_FINDEX_OP_DELETE 2    // "d:"
#define KEST_FINDEX_OP_MOVED_IN 3  // "A:" the destination of a move
#define KEST_FINDEX_OP_RENAME 4    // "N:new:old"
#define KEST_FINDEX_OP_UPDATE 5    // "U:"
#define KEST_FINDEX_OP_REMOVED 6   // "D:"
#define KEST_FINDEX_OP_REBUILD 8   // "R:" the whole share

// Operations of the media queue (KESTIndexAddEx).
#define KEST_INDEX_OP_ADD_FILE 1     // "a:"
#define KEST_INDEX_OP_DEL_FILE 2     // "d:"
#define KEST_INDEX_OP_ADD_DIR 3      // "A:"
#define KEST_INDEX_OP_RENAME_FILE 4  // "n:new:old"
#define KEST_INDEX_OP_DEL_DIR 7      // "D:"
#define KEST_INDEX_OP_O 8            // "O:" passed through
#define KEST_INDEX_OP_o 9            // "o:" passed through
#define KEST_INDEX_OP_REBUILD 10     // "R:"
#define KEST_INDEX_OP_RENAME_DIR 11  // "N:new:old"

QLIB_BEGIN_DECLS

// 1 when the volume of the share's index database has 10 MiB available,
// 0 when less, -1 (QLIB_ERR_VOLUME_INFO no volume).
int KESTFIndexIsSpaceEnough(const char *szSharePath);
// Tells the file-index daemon to start (0) or stop (1) a share, or all
// without a name: only root's own socket on which root listens, within
// KEST_FINDEX_WAIT_SECONDS. 0, or -1: QLIB_ERR_INDEX_DAEMON_DOWN not supported,
// QLIB_ERR_OPEN_FAILED no daemon (or no socket of root's, or no room in its
// backlog), QLIB_ERR_WRITE_FAILED, QLIB_ERR_READ_FAILED (also when no reply
// came in time), or a refusal.
int KESTFIndexNotify(const char *szShareName, int value);
// Mode 1 makes the share's index (a new database, a rebuild queued, the
// daemon told), any other mode removes it. 0 or -1; shares on external
// volumes are never indexed.
int KESTShareFIndexSet(int mode, const char *szName);
// Queues a change of a path (and, for a rename, its old path) for the share
// that holds it. 0 when written or when there was nothing to write, -1
// (QLIB_ERR_SHARE_NOT_INDEXED the share is not indexed, QLIB_ERR_BAD_PARAMETER a path that cannot
// be queued).
int KESTFIndexAdd(const char *szPath, const char *szPath2, int op);
// Queues a change for the media-index daemon, with "tag:flag:" before it
// when a tag is given. 0 when written or not to be written (media indexing
// off, a path not indexed), -1.
int KESTIndexAddEx(const char *szPath, const char *szPath2, int op, const char *szTag, int flag);
int KESTIndexAdd(const char *szPath, const char *szPath2, int op);
// Operation 2 is sent as 7.
int KESTIndexAddByOp(const char *szPath, int op);
// 1 when the share that holds the path has file indexing on, else 0.
int KESTShareIsFIndexed(const char *szPath);

QLIB_END_DECLS

#endif
