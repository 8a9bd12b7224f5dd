#ifndef KEST_PLATFORM_PLAT_VENDOR_FILE_H
#define KEST_PLATFORM_PLAT_VENDOR_FILE_H

// The appliance kernel's vendor calls on files: the SMB attributes of a file
// or folder (four fcntl commands, and a system call for the hidden attribute
// of a path) and the system call made on a new share folder. The attribute
// bits come back in the extended stat (KESTST_SMB_ATTR, kest_platform_stat.h).
//
// Elsewhere the attributes are simulated in an attribute of the inode, so a
// rename keeps them and a copy does not; the share-folder call is absent
// unless the file-system simulation is given an answer (plat_fs_sim.h).
// Each call returns 0 (the share-folder call: its result), or -1 with errno.

#ifdef __cplusplus
extern "C" {
#endif

// SMB attribute bits.
#define KEST_SMB_ARCHIVE 0x2
#define KEST_SMB_HIDDEN 0x4
#define KEST_SMB_SYSTEM 0x8

// fcntl commands on an open file or folder.
#define F_CLEARSMB_ARCHIVE 513
#define F_SETSMB_ARCHIVE 514
#define F_SETSMB_HIDDEN 515
#define F_SETSMB_SYSTEM 516

// Operations of the hidden-attribute call on a path.
#define KEST_SMB_HIDDEN_SET F_SETSMB_HIDDEN
#define KEST_SMB_HIDDEN_CLEAR 518

// One of the four fcntl commands.
int PlatSmbFcntl(int fd, int command);
// Sets (KEST_SMB_HIDDEN_SET) or clears (KEST_SMB_HIDDEN_CLEAR) the hidden
// attribute of a path, following a final symbolic link.
int PlatSmbHiddenSet(const char *path, int operation);
// The call on a new share folder (the folder, -1 and 2): its result.
int PlatShareDirCall(const char *path);

#ifdef __cplusplus
}
#endif

#endif
