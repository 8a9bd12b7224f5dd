#ifndef KEST_UPDATER_CKSUM_INPUT_H
#define KEST_UPDATER_CKSUM_INPUT_H

// The sum of what a descriptor holds, for a scratch file that is read back
// through the descriptor that wrote it, never opened by its name again.

namespace updt::cksum {

// UPDTCksum of the bytes of fd from its start, fed to cksum on its standard
// input; name is the file the log names. 0 or -1, as UPDTCksum.
int CksumOfInput(int fd, const char *name, char *crc, char *size);

}  // namespace updt::cksum

#endif
